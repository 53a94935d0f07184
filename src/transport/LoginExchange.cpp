// Requests for a server entry: each carries the entry's login; a token the
// server refuses is renewed and the request sent once more, never more.

#include "transport/LoginRound.h"
#include "transport/TransportFailure.h"
#include "transport/TransportTempFile.h"
#include "transport/WebCommunicateImpl.h"

#include "common/WipedText.h"
#include "logins/LoginKind.h"
#include "logins/TokenAnswer.h"
#include "platform/TextCodec.h"
#include "platform_internet/SecretMask.h"
#include "servers/WebServerInfoImpl.h"

#include <quorvex/logins/ServerLogins.h>
#include <quorvex/platform/Internet.h>
#include <quorvex/platform/LastError.h>
#include <quorvex/utility/Tovek.h>

#include <curl/curl.h>

#include <fstream>
#include <iterator>
#include <new>

namespace qx::transport {

std::wstring LoginRound::Path(const std::wstring& objectPath) const {
  // The login's query name and value are joined to the path only when dressing produced a query
  // name.
  if (m_dressing.queryName.empty()) return objectPath;
  return qx::logins::JoinQueryValue(objectPath, m_dressing.queryName, m_dressing.queryValue);
}

void LoginRound::AddHeader(CHttpFile& file) const {
  if (m_dressing.header.empty()) return;
  // HTTP_ADDREQ_FLAG_REPLACE makes the login's header win over a caller header of the same name. A
  // failure ends the request through FailWithCode with the platform's last error.
  if (!file.AddRequestHeaders(m_dressing.header.c_str(),
                              HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE, -1))
    FailWithCode(GetLastError());
}

bool LoginRound::RefusedBy(CHttpFile& file, unsigned long status) {
  // Only a round that may refuse and carries a token judges the answer. On a 401 the
  // WWW-Authenticate challenge goes with the status to StatusRefusesToken, and the verdict is kept
  // for Refused().
  if (!m_mayRefuse || m_dressing.token.empty()) return false;
  std::wstring challenge;
  if (status == 401) file.QueryInfo(HTTP_QUERY_WWW_AUTHENTICATE, challenge);
  m_refused = qx::logins::StatusRefusesToken(m_login, status, challenge);
  return m_refused;
}

bool LoginRound::Redirected(CHttpFile& file, unsigned long status) {
  if (!FollowsOwnRedirects()) return false;
  // Only these five statuses count as redirects. The status is kept so that KeepsMethod can tell
  // 307 and 308 from the rest. A redirect with no Location header is not followed by the round.
  if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308)
    return false;
  m_redirectStatus = status;
  return file.QueryInfo(HTTP_QUERY_LOCATION, m_location) && !m_location.empty();
}

} // namespace qx::transport

namespace {

// The most redirects PerformWithLogin follows itself; the eleventh ends the request with
// ERROR_HTTP_REDIRECT_FAILED.
constexpr int kMostRedirects = 10;

struct UrlFree {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// `location` resolved against `base`; empty when either cannot be read.
std::string Resolve(const std::string& base, const std::string& location) {
  // Setting the second URL over the first makes libcurl resolve a relative Location against the
  // base. For example, "c" against the path "/a/b" ends in "/a/c".
  const std::unique_ptr<CURLU, UrlFree> url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK ||
      curl_url_set(url.get(), CURLUPART_URL, location.c_str(), 0) != CURLUE_OK)
    return {};
  char* text = nullptr;
  if (curl_url_get(url.get(), CURLUPART_URL, &text, 0) != CURLUE_OK || !text) return {};
  std::string resolved = text;
  curl_free(text);
  return resolved;
}

// The path and query of a URL, "/" when it has no path.
std::wstring ObjectOf(const std::string& url) {
  const std::size_t scheme = url.find("://");
  const std::size_t slash =
      scheme == std::string::npos ? std::string::npos : url.find('/', scheme + 3);
  return slash == std::string::npos ? L"/" : qx::platform::FromUtf8(url.substr(slash));
}

// The GIS form's servers answer a refused token with 200 and a JSON error:
// the body, when it is short, is read for it.
bool BodyRefusesToken(const wchar_t* file) {
  if (!file) return false;
  std::ifstream in(qx::platform::ToUtf8(file), std::ios::binary);
  std::string body;
  // Reads one byte past kMostAnswerBytes, so that a longer body can be told from one of exactly
  // that size. A longer body is not checked, and the result is false.
  body.resize(qx::logins::kMostAnswerBytes + 1);
  in.read(body.data(), static_cast<std::streamsize>(body.size()));
  body.resize(static_cast<std::size_t>(in.gcount()));
  if (body.size() > qx::logins::kMostAnswerBytes) return false;
  return qx::logins::BodySaysTokenInvalid(body);
}

} // namespace

// Each pass builds a fresh LoginRound and dresses it, where a LoginRefused ends the request with
// RequestAccessDenied, and then performs once. A redirect the round followed itself either
// continues the loop with the new path or, for another origin, is handed to FollowElsewhere. A
// refused token is reported and the request is sent once more with mayRefuse false, so there are
// at most two attempts. Redirects do not reset mayRefuse.
bool WebCommunicateImpl::PerformWithLogin(const std::wstring& objectPath, const wchar_t* headers,
                                          ResponseTarget target, eRequestStatus& status,
                                          const wchar_t* requestFile) {
  // The login goes to the entry's own scheme, host and port only.
  const auto origin = qx::logins::OriginOf(qx::platform::ToUtf8(m_url));
  // A channel whose URL has a different origin from the login's server sends the request without
  // any login round.
  if (origin != m_login->Server())
    return PerformOnce(objectPath, headers, target, status, requestFile, nullptr);
  const auto settings = qx::settings::ReadTransportSettings();
  qx::logins::TokenOptions options;
  options.plainHttpAllowed = settings.tokenServiceAllowHttp;
  std::wstring path = objectPath;
  bool mayRefuse = true;
  for (int redirects = 0;;) {
    qx::transport::LoginRound round(*m_login, mayRefuse);
    try {
      round.Dress(options);
    } catch (const qx::logins::LoginRefused& refused) {
      status = RequestAccessDenied;
      m_lastErrorText = qx::platform::FromUtf8(refused.text);
      if (m_reportErrors) qx::transport::ReportServerAccess(m_lastErrorText, m_url.c_str());
      return false;
    }
    bool done = PerformOnce(path, headers, target, status, requestFile, &round);
    if (!round.Location().empty()) {
      // The base is rebuilt from the origin and the path actually requested. After an earlier
      // redirect that path is no longer objectPath.
      const std::string base = origin.scheme + "://" + origin.host + ":" +
                               std::to_string(origin.port) + qx::platform::ToUtf8(path);
      const std::string next = Resolve(base, qx::platform::ToUtf8(round.Location()));
      if (next.empty() || ++redirects > kMostRedirects)
        return FailedRedirect(ERROR_HTTP_REDIRECT_FAILED, status);
      const auto nextOrigin = qx::logins::OriginOf(next);
      // A redirect from https to plain http is refused; a redirect from http to https is allowed.
      if (origin.scheme == "https" && nextOrigin.scheme != "https")
        return FailedRedirect(ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR, status);
      // 307 and 308 keep the method and body; the others go on with a GET.
      if (!round.KeepsMethod()) requestFile = nullptr;
      // A different origin goes on without the login, so the login's credentials stay with its own
      // server.
      if (nextOrigin != origin) return FollowElsewhere(next, headers, target, status, requestFile);
      path = ObjectOf(next);
      continue;
    }
    // A Form login's refusal can arrive as a successful answer, so on the first attempt the saved
    // body is read. That body is the channel's own temporary file or the caller's file. A refusal
    // found there turns the success into a refused round.
    if (done && mayRefuse && m_login->Kind() == qx::logins::LoginKind::Form &&
        BodyRefusesToken(target.own ? target.own->Path() : target.callerFile)) {
      round.MarkRefused();
      done = false;
    }
    if (!round.Refused()) return done;
    // The token is reported as refused before the next Dress, and with mayRefuse false the next
    // answer is final, refused or not.
    qx::logins::TokenRefused(*m_login, round.Token());
    mayRefuse = false;
  }
}

bool WebCommunicateImpl::FailedRedirect(DWORD code, eRequestStatus& status) {
  // Only reports the error when reporting is on; the result is always false.
  status = RequestFailed;
  if (m_reportErrors) SetInternetError(code, m_url.c_str());
  return false;
}

bool WebCommunicateImpl::FollowElsewhere(const std::string& url, const wchar_t* headers,
                                         ResponseTarget target, eRequestStatus& status,
                                         const wchar_t* requestFile) {
  // Another server: a channel of its own, without the login.
  const std::wstring wide = qx::platform::FromUtf8(url);
  try {
    // A channel that owns its session passes null, so the other channel makes its own; otherwise
    // the session is shared. The content type and error text are copied back so that this channel
    // shows the other server's answer. A construction failure maps to RequestFailed.
    WebCommunicateImpl other(wide.c_str(), m_ownsSession ? nullptr : m_session, m_reportErrors);
    const bool done = other.PerformRequest(other.m_object, headers, target, status, requestFile);
    m_contentType = other.m_contentType;
    m_lastErrorText = other.m_lastErrorText;
    return done;
  } catch (const eCreateError&) {
    status = RequestFailed;
    return false;
  }
}

// Returns 1 on success, and 0 for a channel that is not a WebCommunicateImpl, an unusable kind, a
// name the masking refuses, or any exception. A null server clears the login.
int QXUseServerLogin(WebCommunicate* channel, const WebServerInfo* server) {
  try {
    auto* impl = dynamic_cast<WebCommunicateImpl*>(channel);
    if (!impl) return 0;
    if (!server) {
      impl->UseLogin(nullptr);
      return 1;
    }
    const auto* record = dynamic_cast<const WebServerInfoImpl*>(server);
    const std::wstring tokenUrl = qx::TextOrEmpty(server->GetTokenUrl());
    // The kind word comes from WebServerInfoImpl fields when the server is one, otherwise it is
    // empty. Whether a token URL exists also goes in, and a null result means no usable kind.
    const auto kind =
        qx::logins::KindFromWord(record ? record->Fields().tokenKind : L"", !tokenUrl.empty());
    if (!kind) return 0;
    using qx::platform::ToUtf8;
    std::string password = ToUtf8(qx::TextOrEmpty(server->GetPassword()));
    auto login = std::make_shared<const qx::logins::ServerLogin>(
        *kind, ToUtf8(qx::TextOrEmpty(server->GetServerUrl())), ToUtf8(tokenUrl),
        ToUtf8(qx::TextOrEmpty(server->GetUserID())), std::move(password),
        record ? ToUtf8(record->Fields().tokenScope) : std::string(),
        record ? ToUtf8(record->Fields().tokenClientId) : std::string());
    // A key travels under a name the masking may not know yet; one it cannot
    // hide is not sent at all.
    if (*kind == qx::logins::LoginKind::KeyHeader &&
        !qx::inet::secret::AddHeaderName(login->User()))
      return 0;
    if (*kind == qx::logins::LoginKind::KeyQuery && !qx::inet::secret::AddQueryName(login->User()))
      return 0;
    // The client certificate comes only from a WebServerInfoImpl record; any other server gives
    // none.
    impl->UseLogin(std::move(login),
                   record ? ToUtf8(record->Fields().clientCertificate) : std::string());
    return 1;
  } catch (...) {
    return 0;
  }
}
