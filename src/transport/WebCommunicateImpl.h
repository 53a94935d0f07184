#pragma once

#include <quorvex/transport/WebCommunicate.h>

#include "frame/HostSettings.h"
#include "platform_internet/HostTrust.h"

#include <memory>
#include <optional>
#include <string>

namespace qx::logins {
class ServerLogin;
}
namespace qx::transport {
class LoginRound;
class Revalidation;
class TransportTempFile;
} // namespace qx::transport

class WebCommunicateImpl : public WebCommunicate {
public:
  enum eCreateError { CreateFailed = 0 };

  // Throws eCreateError when `url` cannot be parsed or the session cannot be
  // set up, after releasing what it made.
  WebCommunicateImpl(const wchar_t* url, CInternetSession* session, bool reportErrors);
  ~WebCommunicateImpl() override;
  WebCommunicateImpl(const WebCommunicateImpl&) = delete;
  WebCommunicateImpl& operator=(const WebCommunicateImpl&) = delete;

  void Release() override;
  const wchar_t* GetURL() override { return m_url.c_str(); }
  void SetResponseValidator(ResponseValidator check) override { m_validator = check; }
  bool ApplyTimeouts(const WebTimeouts& defaults, const WebTimeouts& overrides) override;
  bool SetTimeouts(const WebTimeouts& timeouts) override;
  bool GetProxySettings(WebProxySettings*& proxy) override;
  bool GetDocument(const wchar_t* query, QXXmlDocument*& response, const wchar_t* headers,
                   eRequestStatus* status) override;
  bool GetToFile(const wchar_t* query, const wchar_t* responseFile, const wchar_t* headers,
                 eRequestStatus* status) override;
  bool PostDocument(QXXmlDocument* request, QXXmlDocument*& response, const wchar_t* headers,
                    eRequestStatus* status) override;
  bool PostFile(const wchar_t* requestFile, const wchar_t* responseFile, const wchar_t* headers,
                eRequestStatus* status) override;
  const wchar_t* GetContentType() override { return m_contentType.c_str(); }
  bool GetReportErrors() override { return m_reportErrors; }
  void SetReportErrors(bool report) override { m_reportErrors = report; }
  const wchar_t* GetLastErrorText() override { return m_lastErrorText.c_str(); }
  // A new document from a response file, checked for HTML, foreign formats
  // and service exceptions; the caller owns it.
  virtual bool LoadResponseDocument(QXXmlDocument*& document, const wchar_t* file,
                                    bool& accessDenied);
  // Whether the last response's content type admits an XML document.
  virtual bool IsXmlContentType();

  // Reports a body that did not parse as HTML (code 5) or unknown data
  // (code 6); false when the file cannot be read.
  bool ReportNonXmlResponse(const wchar_t* file);

  // The login every request carries from now on (QXUseServerLogin); null:
  // none. `certificate`: the client certificate file (UTF-8) its requests
  // to the entry's server show; empty: none.
  void UseLogin(std::shared_ptr<const qx::logins::ServerLogin> login,
                std::string certificate = {}) {
    m_login = std::move(login);
    m_entryCertificate = std::move(certificate);
  }

private:
  // Where a response body goes: a caller's file (`callerFile`) is replaced
  // only by a whole body (through a part file beside it, where one can stand
  // in); a document operation's own temporary file (`own`), made when a body
  // arrives, is written in place, so that a body cut short stays there for
  // whoever keeps temporary files to look at. Neither: the body is not kept.
  // With `memory`, a whole body of up to kBodyInMemory bytes is also copied
  // there, so that it need not be read back from the file; a larger one
  // leaves `memory` empty.
  struct ResponseTarget {
    const wchar_t* callerFile = nullptr;
    qx::transport::TransportTempFile* own = nullptr;
    std::optional<std::string>* memory = nullptr;
  };
  static constexpr std::size_t kBodyInMemory = std::size_t{256} * 1024;

  bool Initialize(const wchar_t* url);
  bool GetTo(const wchar_t* query, ResponseTarget target, const wchar_t* headers,
             eRequestStatus* status);
  bool PostTo(const wchar_t* requestFile, ResponseTarget target, const wchar_t* headers,
              eRequestStatus* status);
  bool PerformRequest(const std::wstring& objectPath, const wchar_t* headers, ResponseTarget target,
                      eRequestStatus& status, const wchar_t* requestFile);
  // One exchange; with `login`, dressed with its login, and ended without a
  // report when the server refuses the token (LoginExchange.cpp).
  bool PerformOnce(const std::wstring& objectPath, const wchar_t* headers, ResponseTarget target,
                   eRequestStatus& status, const wchar_t* requestFile,
                   qx::transport::LoginRound* login);
  bool PerformWithLogin(const std::wstring& objectPath, const wchar_t* headers,
                        ResponseTarget target, eRequestStatus& status, const wchar_t* requestFile);
  bool FailedRedirect(DWORD code, eRequestStatus& status);
  // The rest of a redirect to another server, which the login never reaches.
  bool FollowElsewhere(const std::string& url, const wchar_t* headers, ResponseTarget target,
                       eRequestStatus& status, const wchar_t* requestFile);
  bool ReadResponse(CHttpFile* file, ResponseTarget target, DWORD& error);
  static bool HasAuthenticateHeader(CHttpFile* file, DWORD status);
  // Files the report for the failure being handled (call inside a catch),
  // when reports are on; the text of a platform exception goes to
  // m_lastErrorText when `keepExceptionText` is set. Memory exhaustion is
  // passed on.
  void ReportCaughtFailure(bool keepExceptionText);
  bool LoadCheckedResponse(QXXmlDocument*& response, const wchar_t* file, eRequestStatus& status);
  // LoadCheckedResponse for an answer served from the response cache in
  // memory. One that is not a document, or that the host's switches keep
  // temporary files for, is written to `file` and loaded from there.
  bool LoadKeptResponse(QXXmlDocument*& response, const std::string& body,
                        qx::transport::TransportTempFile& file, eRequestStatus& status);
  // Writes a checked document's body (the file, or `body` when the cache
  // served it) to m_keptBodyFile, when one is set; otherwise frees
  // `response` and fails.
  bool KeptBodyWritten(QXXmlDocument*& response, const wchar_t* file, const std::string* body,
                       eRequestStatus& status);
  friend bool QXKeepResponseBody(WebCommunicate* channel, const wchar_t* file);
  // A new empty response document, ready for XPath; null when none can be
  // made, a thrown failure when XPath cannot be selected.
  static std::unique_ptr<QXXmlDocument> NewResponseDocument();
  // Hands `loaded` over unless the host's validator refuses it.
  bool Validated(std::unique_ptr<QXXmlDocument> loaded, QXXmlDocument*& document,
                 bool& accessDenied);
  // The GET of GetDocument, through the response cache where it serves
  // (CachedFetch.cpp): the body goes to `responseFile`, or to `keptBody`
  // when an unchanged answer is served from memory.
  bool FetchDocumentBody(const wchar_t* query, qx::transport::TransportTempFile& responseFile,
                         const wchar_t* headers, eRequestStatus* status,
                         std::optional<std::string>& keptBody);
  std::string CacheUrl(const wchar_t* query) const;
  // The object's path with `query` joined to it, before any fragment.
  std::wstring ObjectWithQuery(const wchar_t* query) const;

  // The host's switches for the exchange under way, read once by its
  // outermost step and seen by every step inside it.
  class SettingsScope {
  public:
    explicit SettingsScope(WebCommunicateImpl& owner)
        : m_owner(owner), m_outermost(!owner.m_settings) {
      if (m_outermost) {
        owner.m_settings = qx::settings::ReadTransportSettings();
        qx::inet::ApplyHostSettings(*owner.m_settings);
      }
    }
    ~SettingsScope() {
      if (m_outermost) m_owner.m_settings.reset();
    }
    SettingsScope(const SettingsScope&) = delete;
    SettingsScope& operator=(const SettingsScope&) = delete;
    const qx::settings::TransportSettings& operator*() const { return *m_owner.m_settings; }
    const qx::settings::TransportSettings* operator->() const { return &*m_owner.m_settings; }

  private:
    WebCommunicateImpl& m_owner;
    bool m_outermost;
  };

  struct ReleaseProxy {
    void operator()(WebProxySettings* proxy) const;
  };

  std::wstring m_url;
  std::wstring m_lastErrorText;
  bool m_reportErrors;
  std::wstring m_server;
  std::wstring m_object;
  DWORD m_serviceType = 0;
  INTERNET_PORT m_port = 0;
  CInternetSession* m_session; // the session of every exchange
  bool m_ownsSession;
  std::unique_ptr<CInternetSession> m_ownedSession; // m_session, when it is the object's own
  std::unique_ptr<WebProxySettings, ReleaseProxy> m_proxy;
  std::wstring m_contentType;
  ResponseValidator m_validator = nullptr;
  std::wstring m_keptBodyFile;                           // QXKeepResponseBody's file; empty: none
  qx::transport::Revalidation* m_revalidation = nullptr; // during a GET through the cache
  std::optional<qx::settings::TransportSettings> m_settings; // during an exchange
  std::shared_ptr<const qx::logins::ServerLogin> m_login;    // QXUseServerLogin's
  std::string m_entryCertificate;                            // and its certificate file
};
