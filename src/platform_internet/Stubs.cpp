// Placeholder definitions until the libcurl implementation lands.
#include <quorvex/platform/Internet.h>
#include <quorvex/platform/LastError.h>

namespace qx::inet {
class SessionCore {};
class RequestCore {};
} // namespace qx::inet

namespace {
[[noreturn]] void NotYet() {
  SetLastError(ERROR_INTERNET_INTERNAL_ERROR);
  throw CInternetException(ERROR_INTERNET_INTERNAL_ERROR);
}
} // namespace

CWnd* CWnd::FromHandle(HWND) noexcept {
  return nullptr;
}
HWND GetForegroundWindow() noexcept {
  return nullptr;
}
extern "C" void QXSetPromptHandler(QXPromptHandlerFunction, void*) {}

CInternetSession::CInternetSession(const wchar_t*, DWORD_PTR context, DWORD, const wchar_t*,
                                   const wchar_t*, DWORD)
    : m_context(context), m_core(std::make_unique<qx::inet::SessionCore>()) {}
CInternetSession::~CInternetSession() = default;
BOOL CInternetSession::SetOption(DWORD, void*, DWORD, DWORD) {
  return FALSE;
}
BOOL CInternetSession::SetOption(DWORD, DWORD, DWORD) {
  return FALSE;
}
BOOL CInternetSession::QueryOption(DWORD, DWORD&) const {
  return FALSE;
}
CHttpConnection* CInternetSession::GetHttpConnection(const wchar_t* server, DWORD flags,
                                                     INTERNET_PORT port, const wchar_t* user,
                                                     const wchar_t* password) {
  return new CHttpConnection(this, server, flags, port, user, password, m_context);
}
CHttpConnection* CInternetSession::GetHttpConnection(const wchar_t* server, INTERNET_PORT port,
                                                     const wchar_t* user, const wchar_t* password) {
  return GetHttpConnection(server, DWORD{0}, port, user, password);
}
void CInternetSession::Close() {}

CInternetConnection::CInternetConnection(CInternetSession* session, const wchar_t* server,
                                         INTERNET_PORT port, DWORD_PTR context)
    : m_session(session), m_server(server ? server : L""), m_port(port), m_context(context) {}
CInternetConnection::~CInternetConnection() = default;
void CInternetConnection::Close() {}

CHttpConnection::CHttpConnection(CInternetSession* session, const wchar_t* server, DWORD flags,
                                 INTERNET_PORT port, const wchar_t*, const wchar_t*,
                                 DWORD_PTR context)
    : CInternetConnection(session, server, port, context), m_flags(flags) {}
CHttpConnection::~CHttpConnection() = default;
CHttpFile* CHttpConnection::OpenRequest(const wchar_t*, const wchar_t*, const wchar_t*, DWORD_PTR,
                                        const wchar_t**, const wchar_t*, DWORD) {
  NotYet();
}
CHttpFile* CHttpConnection::OpenRequest(int, const wchar_t*, const wchar_t*, DWORD_PTR,
                                        const wchar_t**, const wchar_t*, DWORD) {
  NotYet();
}

CInternetFile::~CInternetFile() = default;
CHttpFile::~CHttpFile() = default;
BOOL CHttpFile::AddRequestHeaders(const wchar_t*, DWORD, int) {
  return FALSE;
}
BOOL CHttpFile::SendRequest(const wchar_t*, DWORD, void*, DWORD) {
  NotYet();
}
BOOL CHttpFile::SendRequestEx(DWORD, DWORD, DWORD_PTR) {
  NotYet();
}
void CHttpFile::Write(const void*, UINT) {
  NotYet();
}
BOOL CHttpFile::EndRequest(DWORD, void*, DWORD_PTR) {
  NotYet();
}
BOOL CHttpFile::QueryInfo(DWORD, std::wstring&, DWORD*) const {
  return FALSE;
}
BOOL CHttpFile::QueryInfo(DWORD, void*, DWORD*, DWORD*) const {
  return FALSE;
}
BOOL CHttpFile::QueryInfoStatusCode(DWORD&) const {
  return FALSE;
}
UINT CHttpFile::Read(void*, UINT) {
  NotYet();
}
DWORD CHttpFile::ErrorDlg(CWnd*, DWORD error, DWORD, void**) {
  return error;
}
std::wstring CHttpFile::GetFileURL() const {
  return {};
}
void CHttpFile::Close() {}

BOOL HttpQueryInfoA(CHttpFile*, DWORD, void*, DWORD*, DWORD*) {
  return FALSE;
}
BOOL AfxParseURL(const wchar_t*, DWORD& serviceType, std::wstring& server, std::wstring& object,
                 INTERNET_PORT& port) {
  serviceType = AFX_INET_SERVICE_UNK;
  server.clear();
  object.clear();
  port = 0;
  SetLastError(ERROR_INTERNET_INVALID_URL);
  return FALSE;
}
