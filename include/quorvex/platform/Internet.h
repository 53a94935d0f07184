#pragma once

// The platform's internet classes: sessions, HTTP connections and requests,
// with their flags, options and query levels. Failing operations throw
// CInternetException (m_dwError holds the internet or Win32 code) and set the
// thread's last error; the BOOL operations that the platform lets fail
// quietly (SetOption, QueryOption, QueryInfo, QueryInfoStatusCode,
// AddRequestHeaders) return FALSE with the last error set instead.
//
// Nothing runs in the background: a request moves only while one of its
// operations runs on the caller's thread.

#include <quorvex/platform/Exceptions.h>
#include <quorvex/platform/PromptHandler.h>
#include <quorvex/platform/WinTypes.h>

#include <memory>
#include <string>

// Access types.
constexpr DWORD INTERNET_OPEN_TYPE_PRECONFIG = 0;
constexpr DWORD INTERNET_OPEN_TYPE_DIRECT = 1;
constexpr DWORD INTERNET_OPEN_TYPE_PROXY = 3;

// Options (SetOption / QueryOption).
constexpr DWORD INTERNET_OPTION_CONNECT_TIMEOUT = 2;
constexpr DWORD INTERNET_OPTION_SEND_TIMEOUT = 5;
constexpr DWORD INTERNET_OPTION_RECEIVE_TIMEOUT = 6;
constexpr DWORD INTERNET_OPTION_PROXY = 38;
// A 4-byte BOOL, off in a new session: when on, requests offer the content
// codings this build of the layer can decode (gzip and deflate, br and zstd
// where available) and Read hands over the body decoded; the Content-Length
// and Content-Encoding headers still describe the body as it was sent.
constexpr DWORD INTERNET_OPTION_HTTP_DECODING = 65;

// Connection and request flags.
constexpr DWORD INTERNET_FLAG_TRANSFER_ASCII = 0x00000001;
constexpr DWORD INTERNET_FLAG_TRANSFER_BINARY = 0x00000002;
constexpr DWORD INTERNET_FLAG_KEEP_CONNECTION = 0x00400000;
constexpr DWORD INTERNET_FLAG_SECURE = 0x00800000;
constexpr DWORD INTERNET_FLAG_NO_AUTO_REDIRECT = 0x00200000;
constexpr DWORD INTERNET_FLAG_NO_CACHE_WRITE = 0x04000000;
constexpr DWORD INTERNET_FLAG_PASSIVE = 0x08000000;
constexpr DWORD INTERNET_FLAG_EXISTING_CONNECT = 0x20000000;
constexpr DWORD INTERNET_FLAG_RELOAD = 0x80000000;

// AddRequestHeaders.
constexpr DWORD HTTP_ADDREQ_FLAG_ADD_IF_NEW = 0x10000000;
constexpr DWORD HTTP_ADDREQ_FLAG_ADD = 0x20000000;
constexpr DWORD HTTP_ADDREQ_FLAG_REPLACE = 0x80000000;

// SendRequestEx.
constexpr DWORD HSR_INITIATE = 0x00000008;

// Verbs of the numbered OpenRequest.
constexpr int HTTP_VERB_POST = 0;
constexpr int HTTP_VERB_GET = 1;
constexpr int HTTP_VERB_HEAD = 2;
constexpr int HTTP_VERB_PUT = 3;
constexpr int HTTP_VERB_LINK = 4;
constexpr int HTTP_VERB_DELETE = 5;
constexpr int HTTP_VERB_UNLINK = 6;

// QueryInfo levels and modifiers.
constexpr DWORD HTTP_QUERY_MIME_VERSION = 0;
constexpr DWORD HTTP_QUERY_CONTENT_TYPE = 1;
constexpr DWORD HTTP_QUERY_CONTENT_TRANSFER_ENCODING = 2;
constexpr DWORD HTTP_QUERY_CONTENT_ID = 3;
constexpr DWORD HTTP_QUERY_CONTENT_DESCRIPTION = 4;
constexpr DWORD HTTP_QUERY_CONTENT_LENGTH = 5;
constexpr DWORD HTTP_QUERY_CONTENT_LANGUAGE = 6;
constexpr DWORD HTTP_QUERY_ALLOW = 7;
constexpr DWORD HTTP_QUERY_PUBLIC = 8;
constexpr DWORD HTTP_QUERY_DATE = 9;
constexpr DWORD HTTP_QUERY_EXPIRES = 10;
constexpr DWORD HTTP_QUERY_LAST_MODIFIED = 11;
constexpr DWORD HTTP_QUERY_VERSION = 18;
constexpr DWORD HTTP_QUERY_STATUS_CODE = 19;
constexpr DWORD HTTP_QUERY_STATUS_TEXT = 20;
constexpr DWORD HTTP_QUERY_RAW_HEADERS = 21;
constexpr DWORD HTTP_QUERY_RAW_HEADERS_CRLF = 22;
constexpr DWORD HTTP_QUERY_CONNECTION = 23;
constexpr DWORD HTTP_QUERY_CONTENT_ENCODING = 29;
constexpr DWORD HTTP_QUERY_LOCATION = 33;
constexpr DWORD HTTP_QUERY_SERVER = 37;
constexpr DWORD HTTP_QUERY_WWW_AUTHENTICATE = 40;
constexpr DWORD HTTP_QUERY_PROXY_AUTHENTICATE = 41;
constexpr DWORD HTTP_QUERY_SET_COOKIE = 43;
constexpr DWORD HTTP_QUERY_REQUEST_METHOD = 45;
constexpr DWORD HTTP_QUERY_TRANSFER_ENCODING = 63;
constexpr DWORD HTTP_QUERY_CUSTOM = 65535;
constexpr DWORD HTTP_QUERY_MODIFIER_FLAGS_MASK = 0xF0000000;
constexpr DWORD HTTP_QUERY_HEADER_MASK = 0x0000FFFF;
constexpr DWORD HTTP_QUERY_FLAG_REQUEST_HEADERS = 0x80000000;
constexpr DWORD HTTP_QUERY_FLAG_NUMBER = 0x20000000;

// ErrorDlg flags.
constexpr DWORD FLAGS_ERROR_UI_FILTER_FOR_ERRORS = 0x01;
constexpr DWORD FLAGS_ERROR_UI_FLAGS_CHANGE_OPTIONS = 0x02;
constexpr DWORD FLAGS_ERROR_UI_FLAGS_GENERATE_DATA = 0x04;
constexpr DWORD FLAGS_ERROR_UI_FLAGS_NO_UI = 0x08;

// Service types of AfxParseURL.
constexpr DWORD AFX_INET_SERVICE_FTP = 0x0001;
constexpr DWORD AFX_INET_SERVICE_HTTP = 0x0003;
constexpr DWORD AFX_INET_SERVICE_GOPHER = 0x0004;
constexpr DWORD AFX_INET_SERVICE_FILE = 0x0002;
constexpr DWORD AFX_INET_SERVICE_MAILTO = 0x0005;
constexpr DWORD AFX_INET_SERVICE_MID = 0x0006;
constexpr DWORD AFX_INET_SERVICE_CID = 0x0007;
constexpr DWORD AFX_INET_SERVICE_NEWS = 0x0008;
constexpr DWORD AFX_INET_SERVICE_NNTP = 0x0009;
constexpr DWORD AFX_INET_SERVICE_PROSPERO = 0x000A;
constexpr DWORD AFX_INET_SERVICE_TELNET = 0x000B;
constexpr DWORD AFX_INET_SERVICE_WAIS = 0x000C;
constexpr DWORD AFX_INET_SERVICE_AFS = 0x000D;
constexpr DWORD AFX_INET_SERVICE_HTTPS = 0x100B;
constexpr DWORD AFX_INET_SERVICE_UNK = 0x1000;

// Ports.
constexpr INTERNET_PORT INTERNET_INVALID_PORT_NUMBER = 0;
constexpr INTERNET_PORT INTERNET_DEFAULT_FTP_PORT = 21;
constexpr INTERNET_PORT INTERNET_DEFAULT_GOPHER_PORT = 70;
constexpr INTERNET_PORT INTERNET_DEFAULT_HTTP_PORT = 80;
constexpr INTERNET_PORT INTERNET_DEFAULT_HTTPS_PORT = 443;

// The record of INTERNET_OPTION_PROXY: the access type, the proxy text
// ("host:port", or "scheme=host:port" entries separated by blanks) and the
// bypass text (names and "*" patterns separated by blanks or ';', "<local>"
// for names without a dot and loopback addresses). 24 bytes.
struct INTERNET_PROXY_INFO {
  DWORD dwAccessType;
  const char* lpszProxy;
  const char* lpszProxyBypass;
};

// There are no windows: the dialogs' parent is accepted and ignored.
class CWnd {
public:
  static CWnd* FromHandle(HWND window) noexcept;
};
HWND GetForegroundWindow() noexcept;

namespace qx::inet {
class SessionCore;
class RequestCore;
} // namespace qx::inet

class CHttpConnection;
class CHttpFile;
class CFtpConnection;

class QX_EXPORT CInternetSession {
public:
  // `agent` null: the library's default agent name. `accessType`, `proxyName`
  // and `proxyBypass` as in INTERNET_PROXY_INFO.
  explicit CInternetSession(const wchar_t* agent = nullptr, DWORD_PTR context = 1,
                            DWORD accessType = INTERNET_OPEN_TYPE_PRECONFIG,
                            const wchar_t* proxyName = nullptr,
                            const wchar_t* proxyBypass = nullptr, DWORD flags = 0);
  virtual ~CInternetSession();
  CInternetSession(const CInternetSession&) = delete;
  CInternetSession& operator=(const CInternetSession&) = delete;

  // Time-outs (4-byte values in milliseconds), INTERNET_OPTION_HTTP_DECODING
  // (a 4-byte BOOL) and INTERNET_OPTION_PROXY
  // (an INTERNET_PROXY_INFO of sizeof(INTERNET_PROXY_INFO) bytes). FALSE with
  // the last error 12009 (unknown option), 12010 (bad length) or 87.
  BOOL SetOption(DWORD option, void* buffer, DWORD bufferLength, DWORD flags = 0);
  BOOL SetOption(DWORD option, DWORD value, DWORD flags = 0);
  // The time-outs in milliseconds; INTERNET_OPTION_HTTP_DECODING as 0 or 1.
  BOOL QueryOption(DWORD option, DWORD& value) const;

  // A connection object for later requests; no network traffic yet. The
  // caller owns it and closes it before the session. Port 0 means the
  // default port of the scheme that `flags` selects (INTERNET_FLAG_SECURE:
  // HTTPS). A user name and password given here answer the server's first
  // authentication challenge.
  CHttpConnection* GetHttpConnection(const wchar_t* server, DWORD flags,
                                     INTERNET_PORT port = INTERNET_INVALID_PORT_NUMBER,
                                     const wchar_t* userName = nullptr,
                                     const wchar_t* password = nullptr);
  CHttpConnection* GetHttpConnection(const wchar_t* server,
                                     INTERNET_PORT port = INTERNET_INVALID_PORT_NUMBER,
                                     const wchar_t* userName = nullptr,
                                     const wchar_t* password = nullptr);

  // A new FTP connection, logged in (see CFtpConnection in Ftp.h); the
  // caller owns it and closes it before the session.
  CFtpConnection* GetFtpConnection(const wchar_t* server, const wchar_t* userName = nullptr,
                                   const wchar_t* password = nullptr,
                                   INTERNET_PORT port = INTERNET_INVALID_PORT_NUMBER,
                                   BOOL passive = FALSE);

  DWORD_PTR GetContext() const noexcept { return m_context; }
  // Ends the session's kept-alive connections and wipes the credentials it
  // kept (the next challenge prompts again); the session stays usable.
  virtual void Close();

  // The layer's own state; not for callers outside the internet layer.
  qx::inet::SessionCore& Core() const noexcept { return *m_core; }
  const std::shared_ptr<qx::inet::SessionCore>& SharedCore() const noexcept { return m_core; }

private:
  DWORD_PTR m_context;
  // Shared with the session's open requests, which may outlive it by mistake.
  std::shared_ptr<qx::inet::SessionCore> m_core;
};

class QX_EXPORT CInternetConnection {
public:
  virtual ~CInternetConnection();
  CInternetConnection(const CInternetConnection&) = delete;
  CInternetConnection& operator=(const CInternetConnection&) = delete;

  virtual void Close();
  CInternetSession* GetSession() const noexcept { return m_session; }
  const std::wstring& GetServerName() const noexcept { return m_server; }
  INTERNET_PORT GetPort() const noexcept { return m_port; }
  DWORD_PTR GetContext() const noexcept { return m_context; }

protected:
  CInternetConnection(CInternetSession* session, const wchar_t* server, INTERNET_PORT port,
                      DWORD_PTR context);

private:
  CInternetSession* m_session;
  std::wstring m_server;
  INTERNET_PORT m_port;
  DWORD_PTR m_context;
};

class QX_EXPORT CHttpConnection : public CInternetConnection {
public:
  // Throws CInternetException 12005 for a null or empty server.
  CHttpConnection(CInternetSession* session, const wchar_t* server, DWORD flags,
                  INTERNET_PORT port = INTERNET_INVALID_PORT_NUMBER,
                  const wchar_t* userName = nullptr, const wchar_t* password = nullptr,
                  DWORD_PTR context = 1);
  ~CHttpConnection() override;

  // A new request, not yet sent; the caller owns it and closes it before the
  // connection. `verb` null means "GET"; `objectName` null or empty means
  // "/". `flags` INTERNET_FLAG_SECURE (from here or the connection) selects
  // HTTPS; INTERNET_FLAG_NO_AUTO_REDIRECT stops redirects being followed.
  CHttpFile* OpenRequest(const wchar_t* verb, const wchar_t* objectName,
                         const wchar_t* referer = nullptr, DWORD_PTR context = 1,
                         const wchar_t** acceptTypes = nullptr, const wchar_t* version = nullptr,
                         DWORD flags = INTERNET_FLAG_EXISTING_CONNECT);
  // `verb` one of HTTP_VERB_POST ... HTTP_VERB_UNLINK; others throw 87.
  CHttpFile* OpenRequest(int verb, const wchar_t* objectName, const wchar_t* referer = nullptr,
                         DWORD_PTR context = 1, const wchar_t** acceptTypes = nullptr,
                         const wchar_t* version = nullptr,
                         DWORD flags = INTERNET_FLAG_EXISTING_CONNECT);

  DWORD GetFlags() const noexcept { return m_flags; }

private:
  friend class CHttpFile;
  DWORD m_flags;
  std::wstring m_userName;
  std::wstring m_password;
};

class QX_EXPORT CInternetFile {
public:
  virtual ~CInternetFile();
  CInternetFile(const CInternetFile&) = delete;
  CInternetFile& operator=(const CInternetFile&) = delete;

  // `count` bytes of the body, fewer only where the body ends; 0 at its end.
  virtual UINT Read(void* buffer, UINT count) = 0;
  virtual void Write(const void* buffer, UINT count) = 0;
  virtual void Close() = 0;
  DWORD_PTR GetContext() const noexcept { return m_context; }

protected:
  explicit CInternetFile(DWORD_PTR context) : m_context(context) {}

private:
  DWORD_PTR m_context;
};

class QX_EXPORT CHttpFile : public CInternetFile {
public:
  ~CHttpFile() override;

  // Header lines ("Name: value", separated by CR LF) for the request.
  // HTTP_ADDREQ_FLAG_ADD_IF_NEW keeps a header already set; FALSE with the
  // last error 12155 when a line's header was already there, 12153 for a
  // line that is no header (the other lines are added all the same).
  // HTTP_ADDREQ_FLAG_REPLACE replaces (an empty value removes). `length` -1:
  // up to the terminator.
  BOOL AddRequestHeaders(const wchar_t* headers, DWORD flags = HTTP_ADDREQ_FLAG_ADD_IF_NEW,
                         int length = -1);
  // Sends the request with `optional` as its body and returns once the final
  // response headers are in (after the redirects that are followed). A 401 or
  // 407 is a response: the caller sees its status and may call ErrorDlg.
  // Throws CInternetException on transport failures (time-out 12002,
  // certificate 12037/12038/12045, ...).
  BOOL SendRequest(const wchar_t* headers = nullptr, DWORD headersLength = 0,
                   void* optional = nullptr, DWORD optionalLength = 0);
  // Starts a request whose body of `totalLength` bytes follows through Write;
  // EndRequest finishes it and waits for the response headers.
  BOOL SendRequestEx(DWORD totalLength, DWORD flags = HSR_INITIATE, DWORD_PTR context = 1);
  void Write(const void* buffer, UINT count) override;
  BOOL EndRequest(DWORD flags = 0, void* buffersIn = nullptr, DWORD_PTR context = 1);

  // Response headers. The text form gives the value (for RAW_HEADERS_CRLF
  // the whole head); `index` selects among repeated headers and is advanced.
  // FALSE with the last error 12150 when the header is absent.
  BOOL QueryInfo(DWORD infoLevel, std::wstring& value, DWORD* index = nullptr) const;
  // Into a buffer of *bufferLength bytes: wide text (terminated) or, with
  // HTTP_QUERY_FLAG_NUMBER, a DWORD. Too small: FALSE, last error 122 and the
  // needed size in *bufferLength. On success *bufferLength holds the bytes
  // written without the terminator.
  BOOL QueryInfo(DWORD infoLevel, void* buffer, DWORD* bufferLength, DWORD* index = nullptr) const;
  BOOL QueryInfoStatusCode(DWORD& statusCode) const;

  UINT Read(void* buffer, UINT count) override;

  // The platform's dialog for `error`, answered by the host's prompt handler.
  // 12014 after a 401/407 response: asks for credentials; 12032 when the
  // request must be sent again with them (the session keeps them for its
  // later requests to that server or proxy), 0 when the user cancels.
  // 12045/12037/12038: asks about the certificate; 0 when accepted (send
  // again: the certificate is trusted for the session), 1223 when cancelled.
  // 12044 (the server asks for a client certificate): asks which one; 12032
  // when one was chosen (send again: it is shown to that host and port for
  // the rest of the process), 1223 when cancelled, 86 (wrong passphrase) or
  // 13 (a file that cannot be used) otherwise.
  // 12039/12043: 1223. Other codes: returned unchanged.
  DWORD ErrorDlg(CWnd* parent = nullptr, DWORD error = ERROR_INTERNET_INCORRECT_PASSWORD,
                 DWORD flags = FLAGS_ERROR_UI_FLAGS_GENERATE_DATA |
                               FLAGS_ERROR_UI_FLAGS_CHANGE_OPTIONS,
                 void** data = nullptr);

  // The request's URL (never with credentials in it).
  std::wstring GetFileURL() const;
  const std::wstring& GetVerb() const noexcept { return m_verb; }
  const std::wstring& GetObject() const noexcept { return m_object; }
  void Close() override;

  qx::inet::RequestCore& Core() const noexcept { return *m_core; }

private:
  friend class CHttpConnection;
  CHttpFile(CHttpConnection& connection, std::wstring verb, std::wstring object,
            const wchar_t* referer, const wchar_t* version, DWORD flags, DWORD_PTR context);

  std::wstring m_verb;
  std::wstring m_object;
  std::unique_ptr<qx::inet::RequestCore> m_core;
};

// The 8-bit query over a request: like CHttpFile::QueryInfo, with UTF-8 text
// (terminated; the length without the terminator on success, the needed size
// with it on ERROR_INSUFFICIENT_BUFFER).
QX_EXPORT BOOL HttpQueryInfoA(CHttpFile* file, DWORD infoLevel, void* buffer, DWORD* bufferLength,
                              DWORD* index);

// Splits a URL into service type, host, object (path and query, "/" when
// empty) and port (the scheme's default when the URL names none). FALSE with
// the last error 12006 for a scheme without a service, 12005 for a URL that
// does not parse; the outputs are then AFX_INET_SERVICE_UNK / empty / 0.
QX_EXPORT BOOL AfxParseURL(const wchar_t* url, DWORD& serviceType, std::wstring& server,
                           std::wstring& object, INTERNET_PORT& port);

#include <quorvex/platform/Ftp.h>
