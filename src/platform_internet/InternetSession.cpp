// CInternetSession, CInternetConnection, CHttpConnection and the window
// stand-ins of the dialogs.

#include <quorvex/platform/Internet.h>
#include <quorvex/platform/LastError.h>

#include "InternetErrors.h"
#include "RequestCore.h"
#include "RequestText.h"
#include "SessionCore.h"

#include "common/WipedText.h"
#include "platform/TextCodec.h"

#include <openssl/crypto.h>

#include <cstring>

using qx::inet::BreaksLine;
using qx::inet::ThrowInternetError;
using qx::platform::ToUtf8;

namespace {

std::string Utf8OrEmpty(const wchar_t* text) {
  // A null text gives an empty string, so the caller needs no null check.
  return text ? ToUtf8(text) : std::string();
}

bool KnownAccessType(DWORD type) {
  return type == INTERNET_OPEN_TYPE_PRECONFIG || type == INTERNET_OPEN_TYPE_DIRECT ||
         type == INTERNET_OPEN_TYPE_PROXY || type == 4; // preconfigured without auto-proxy
}

DWORD EffectiveAccessType(DWORD type) {
  // Type 4 is then handled exactly like INTERNET_OPEN_TYPE_PRECONFIG.
  return type == 4 ? INTERNET_OPEN_TYPE_PRECONFIG : type;
}

// Bytes that may not stand in a request target as they are.
bool NeedsEscape(unsigned char c) {
  // Control bytes, the space, DEL and every byte of 0x80 and above are escaped, along with the
  // listed characters. '%' is not escaped, so escapes already in the text pass through.
  return c <= 0x20 || c >= 0x7F || std::strchr("\"<>\\^`{|}", c) != nullptr;
}

// The query may carry a password: `out` has room from the start, so that no
// shorter copy is left behind as it grows.
std::string EscapeObject(std::string_view object) {
  // Example: "docs/a b.txt#top" gives "/docs/a%20b.txt": a slash is added in front and the
  // fragment is dropped. The UTF-8 bytes C3 A9 become "%C3%A9". The reserve allows three bytes per
  // input byte plus the added slash.
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(object.size() * 3 + 2);
  if (object.empty() || object.front() != '/') out = "/";
  for (const char ch : object.substr(0, object.find('#'))) {
    const auto c = static_cast<unsigned char>(ch);
    if (NeedsEscape(c)) {
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 0xF];
    } else {
      out += ch;
    }
  }
  return out;
}

const wchar_t* const kVerbs[] = {L"POST", L"GET", L"HEAD", L"PUT", L"LINK", L"DELETE", L"UNLINK"};

} // namespace

// Both return null, so no window handle is ever produced.
CWnd* CWnd::FromHandle(HWND) noexcept {
  return nullptr;
}
HWND GetForegroundWindow() noexcept {
  return nullptr;
}

// --- CInternetSession ---------------------------------------------------------

CInternetSession::CInternetSession(const wchar_t* agent, DWORD_PTR context, DWORD accessType,
                                   const wchar_t* proxyName, const wchar_t* proxyBypass, DWORD)
    : m_context(context) {
  // A proxy access type needs a proxy name.
  if (!KnownAccessType(accessType) || (accessType == INTERNET_OPEN_TYPE_PROXY && !proxyName))
    ThrowInternetError(ERROR_INVALID_PARAMETER, context);
  // The agent goes into every request's User-Agent line.
  if (BreaksLine(agent)) ThrowInternetError(ERROR_INVALID_PARAMETER, context);
  const DWORD type = EffectiveAccessType(accessType);
  // The proxy name and bypass list are kept only for the named-proxy type; every other type drops
  // them.
  m_core = std::make_shared<qx::inet::SessionCore>(
      Utf8OrEmpty(agent), type, type == INTERNET_OPEN_TYPE_PROXY ? Utf8OrEmpty(proxyName) : "",
      type == INTERNET_OPEN_TYPE_PROXY ? Utf8OrEmpty(proxyBypass) : "");
  // A proxy's user name and password go into a Proxy-Authorization header.
  if (m_core->Proxy().CredentialsBreakLine()) qx::inet::ThrowLineBreakInCredentials(context);
}

CInternetSession::~CInternetSession() {
  try {
    // NOLINTNEXTLINE(clang-analyzer-optin.cplusplus.VirtualCall): this class's own Close
    Close();
  } catch (...) {
  }
}

// Closes the session's pooled connections and then drops its cached credentials.
void CInternetSession::Close() {
  m_core->CloseConnections();
  m_core->ForgetCredentials();
}

namespace {

// The value of an option that takes one DWORD; false (last error set) for a
// missing buffer or one of another length.
bool ReadDwordOption(const void* buffer, DWORD length, DWORD& value) {
  // A missing buffer fails as a bad parameter before its length is checked.
  if (!buffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (length != sizeof(DWORD)) {
    SetLastError(ERROR_INTERNET_BAD_OPTION_LENGTH);
    return false;
  }
  std::memcpy(&value, buffer, sizeof value);
  return true;
}

} // namespace

BOOL CInternetSession::SetOption(DWORD option, void* buffer, DWORD bufferLength, DWORD) {
  switch (option) {
  case INTERNET_OPTION_CONNECT_TIMEOUT:
  case INTERNET_OPTION_SEND_TIMEOUT:
  case INTERNET_OPTION_RECEIVE_TIMEOUT: {
    DWORD value;
    if (!ReadDwordOption(buffer, bufferLength, value)) return FALSE;
    // All three timeouts are stored on the shared core as given, including 0.
    DWORD& target = option == INTERNET_OPTION_CONNECT_TIMEOUT ? m_core->connectTimeout
                    : option == INTERNET_OPTION_SEND_TIMEOUT  ? m_core->sendTimeout
                                                              : m_core->receiveTimeout;
    target = value;
    return TRUE;
  }
  case INTERNET_OPTION_HTTP_DECODING: {
    DWORD value;
    if (!ReadDwordOption(buffer, bufferLength, value)) return FALSE;
    // Any nonzero value turns decoding on.
    m_core->decoding = value != 0;
    return TRUE;
  }
  case INTERNET_OPTION_PROXY: {
    if (!buffer) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    // The buffer must hold at least a whole INTERNET_PROXY_INFO. It is copied out before any field
    // is read.
    if (bufferLength < sizeof(INTERNET_PROXY_INFO)) {
      SetLastError(ERROR_INTERNET_BAD_OPTION_LENGTH);
      return FALSE;
    }
    INTERNET_PROXY_INFO info;
    std::memcpy(&info, buffer, sizeof info);
    if (!KnownAccessType(info.dwAccessType) ||
        (info.dwAccessType == INTERNET_OPEN_TYPE_PROXY && !info.lpszProxy)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    const DWORD type = EffectiveAccessType(info.dwAccessType);
    const bool named = type == INTERNET_OPEN_TYPE_PROXY;
    qx::inet::ProxyRules rules(type, named ? info.lpszProxy : "",
                               named && info.lpszProxyBypass ? info.lpszProxyBypass : "");
    // Rejects these credentials with FALSE and the last error set, where the constructor would
    // throw.
    if (rules.CredentialsBreakLine()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    m_core->SetProxy(std::move(rules));
    return TRUE;
  }
  default:
    // Every other option is refused. QueryOption reads back only the timeouts and decoding, and
    // never the proxy.
    SetLastError(ERROR_INTERNET_INVALID_OPTION);
    return FALSE;
  }
}

BOOL CInternetSession::SetOption(DWORD option, DWORD value, DWORD flags) {
  // Passes the value through the buffer form, so the length check always matches one DWORD.
  return SetOption(option, &value, sizeof value, flags);
}

BOOL CInternetSession::QueryOption(DWORD option, DWORD& value) const {
  switch (option) {
  case INTERNET_OPTION_CONNECT_TIMEOUT:
    value = m_core->connectTimeout;
    return TRUE;
  case INTERNET_OPTION_SEND_TIMEOUT:
    value = m_core->sendTimeout;
    return TRUE;
  case INTERNET_OPTION_RECEIVE_TIMEOUT:
    value = m_core->receiveTimeout;
    return TRUE;
  case INTERNET_OPTION_HTTP_DECODING:
    value = m_core->decoding ? 1 : 0;
    return TRUE;
  default:
    SetLastError(ERROR_INTERNET_INVALID_OPTION);
    return FALSE;
  }
}

CHttpConnection* CInternetSession::GetHttpConnection(const wchar_t* server, DWORD flags,
                                                     INTERNET_PORT port, const wchar_t* userName,
                                                     const wchar_t* password) {
  // The connection is allocated here and returned to the caller; the session keeps no pointer to
  // it.
  return new CHttpConnection(this, server, flags, port, userName, password, m_context);
}

CHttpConnection* CInternetSession::GetHttpConnection(const wchar_t* server, INTERNET_PORT port,
                                                     const wchar_t* userName,
                                                     const wchar_t* password) {
  return GetHttpConnection(server, DWORD{0}, port, userName, password);
}

// --- connections --------------------------------------------------------------------

CInternetConnection::CInternetConnection(CInternetSession* session, const wchar_t* server,
                                         INTERNET_PORT port, DWORD_PTR context)
    : m_session(session), m_server(server ? server : L""), m_port(port), m_context(context) {}

CInternetConnection::~CInternetConnection() = default;

void CInternetConnection::Close() {}

CHttpConnection::CHttpConnection(CInternetSession* session, const wchar_t* server, DWORD flags,
                                 INTERNET_PORT port, const wchar_t* userName,
                                 const wchar_t* password, DWORD_PTR context)
    : CInternetConnection(session, server, port, context), m_flags(flags),
      m_userName(userName ? userName : L""), m_password(password ? password : L"") {
  // A constructor that throws runs no destructor: the copy is wiped here.
  const auto refuse = [&](DWORD code) {
    OPENSSL_cleanse(m_password.data(), m_password.size() * sizeof(wchar_t));
    // The parameter error is thrown through the credentials helper, so its text names the line
    // break.
    if (code == ERROR_INVALID_PARAMETER) qx::inet::ThrowLineBreakInCredentials(context);
    ThrowInternetError(code, context);
  };
  if (!session) refuse(ERROR_INVALID_HANDLE);
  // A null or empty server name fails as an invalid URL.
  if (!server || !*server) refuse(ERROR_INTERNET_INVALID_URL);
  // The user name and password go into an authorization header.
  if (qx::inet::CredentialsBreakLine(userName, password)) refuse(ERROR_INVALID_PARAMETER);
}

CHttpConnection::~CHttpConnection() {
  // Wipes only the wide password. The user name is not wiped.
  if (!m_password.empty()) OPENSSL_cleanse(m_password.data(), m_password.size() * sizeof(wchar_t));
}

CHttpFile* CHttpConnection::OpenRequest(const wchar_t* verb, const wchar_t* objectName,
                                        const wchar_t* referer, DWORD_PTR context,
                                        const wchar_t** acceptTypes, const wchar_t* version,
                                        DWORD flags) {
  // Each of these texts becomes part of the request line or a header line.
  if (BreaksLine(verb) || BreaksLine(objectName) || BreaksLine(referer))
    ThrowInternetError(ERROR_INVALID_PARAMETER, context);
  std::wstring accept;
  for (const wchar_t** type = acceptTypes; type && *type; ++type) {
    if (BreaksLine(*type)) ThrowInternetError(ERROR_INVALID_PARAMETER, context);
    accept += (accept.empty() ? L"" : L", ") + std::wstring(*type);
  }
  // An empty verb becomes GET, and the connection's secure flag is added to the request's own
  // flags.
  auto* file = new CHttpFile(*this, verb && *verb ? verb : L"GET", objectName ? objectName : L"",
                             referer, version, flags | (m_flags & INTERNET_FLAG_SECURE), context);
  if (!accept.empty()) file->Core().AddHeaders("Accept: " + ToUtf8(accept), HTTP_ADDREQ_FLAG_ADD);
  return file;
}

CHttpFile* CHttpConnection::OpenRequest(int verb, const wchar_t* objectName, const wchar_t* referer,
                                        DWORD_PTR context, const wchar_t** acceptTypes,
                                        const wchar_t* version, DWORD flags) {
  // The verb number indexes kVerbs directly, whose order runs from POST to UNLINK.
  if (verb < HTTP_VERB_POST || verb > HTTP_VERB_UNLINK)
    ThrowInternetError(ERROR_INVALID_PARAMETER, context);
  return OpenRequest(kVerbs[verb], objectName, referer, context, acceptTypes, version, flags);
}

// --- CHttpFile construction -------------------------------------------------------

CHttpFile::CHttpFile(CHttpConnection& connection, std::wstring verb, std::wstring object,
                     const wchar_t* referer, const wchar_t* version, DWORD flags, DWORD_PTR context)
    : CInternetFile(context), m_verb(std::move(verb)), m_object(std::move(object)) {
  qx::inet::RequestTarget target;
  target.secure = (flags & INTERNET_FLAG_SECURE) != 0;
  target.host = ToUtf8(connection.GetServerName());
  // An invalid port number selects the default port: the HTTPS port when secure, otherwise the
  // HTTP port.
  target.port = connection.GetPort() != INTERNET_INVALID_PORT_NUMBER
                    ? connection.GetPort()
                    : (target.secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT);
  {
    // The UTF-8 copy may hold a password from the query, so it is wiped when this block ends.
    std::string object = ToUtf8(m_object);
    const qx::WipeOnExit<char> wipe(object);
    target.object = EscapeObject(object);
  }
  target.verb = ToUtf8(m_verb);
  target.referer = Utf8OrEmpty(referer);
  // Only the exact text "HTTP/1.0" sets http10; any other version text leaves it false.
  target.http10 = version && std::wstring(version) == L"HTTP/1.0";
  target.followRedirects = (flags & INTERNET_FLAG_NO_AUTO_REDIRECT) == 0;
  target.userName = ToUtf8(connection.m_userName);
  // The request gets its own UTF-8 copies of the connection's user name and password.
  target.password = ToUtf8(connection.m_password);
  m_core = std::make_unique<qx::inet::RequestCore>(connection.GetSession()->SharedCore(),
                                                   std::move(target));
}
