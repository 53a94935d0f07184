// CHttpFile and the 8-bit header query.

#include <quorvex/platform/Internet.h>
#include <quorvex/platform/LastError.h>

#include "InternetErrors.h"
#include "RequestCore.h"

#include "common/WipedText.h"
#include "platform/TextCodec.h"

#include <cstdlib>
#include <cstring>
#include <optional>

using qx::inet::ThrowInternetError;
using qx::platform::FromUtf8;
using qx::platform::ToUtf8;

namespace {

// The header text of `length` characters (0 or -1: up to the terminator);
// nullopt when a NUL stands inside it, where it would end a header line
// early. Terminators at the end of the given length are no part of it.
std::optional<std::string> HeaderText(const wchar_t* text, std::size_t length) {
  // A null text adds no header. A length of 0, SIZE_MAX or 0xFFFFFFFF means the text ends at its
  // terminator; 0xFFFFFFFF is what a DWORD of -1 becomes once widened to a 64-bit size_t.
  if (!text) return std::string();
  if (length == 0 || length == static_cast<std::size_t>(-1) || length == 0xFFFFFFFFu)
    return ToUtf8(text);
  std::wstring_view view(text, length);
  // L"A: b\0\0" with length 6 gives "A: b". A text made only of NULs becomes empty.
  const auto last = view.find_last_not_of(L'\0');
  view = last == std::wstring_view::npos ? std::wstring_view() : view.substr(0, last + 1);
  if (view.find(L'\0') != std::wstring_view::npos) return std::nullopt;
  return ToUtf8(view);
}

// The 8-bit text of a query level; false with the last error set.
bool QueryText(const CHttpFile& file, DWORD infoLevel, DWORD* index, const std::string& custom,
               std::string& text) {
  if (!file.Core().IsOpen()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  const qx::inet::ResponseHead* head = file.Core().Head();
  // Before a response has arrived, only request-header queries are answered.
  if (!head && !(infoLevel & HTTP_QUERY_FLAG_REQUEST_HEADERS)) {
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    return false;
  }
  // An empty head is passed when no response exists yet, so QueryHeadText can still read the
  // request fields.
  static const qx::inet::ResponseHead kNoHead;
  // The caller's index is only written back on success.
  DWORD position = index ? *index : 0;
  const auto found =
      qx::inet::QueryHeadText(head ? *head : kNoHead, infoLevel, &position, custom,
                              file.Core().RequestFields(), file.Core().Target().verb);
  if (!found) {
    SetLastError(ERROR_HTTP_HEADER_NOT_FOUND);
    return false;
  }
  text = *found;
  if (index) *index = position;
  return true;
}

// The number form of HTTP_QUERY_FLAG_NUMBER into a caller's buffer.
BOOL StoreNumber(const std::string& text, void* buffer, DWORD* bufferLength) {
  char* end = nullptr;
  // Leading digits are read, so "200 OK" gives 200. Text with no digits fails even when no buffer
  // is given, because this check comes first.
  const unsigned long value = std::strtoul(text.c_str(), &end, 10);
  if (end == text.c_str()) {
    SetLastError(ERROR_HTTP_INVALID_QUERY_REQUEST);
    return FALSE;
  }
  // The size needed is reported back, so the caller can allocate and call again.
  if (!buffer || *bufferLength < sizeof(DWORD)) {
    *bufferLength = sizeof(DWORD);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  const DWORD number = static_cast<DWORD>(value);
  std::memcpy(buffer, &number, sizeof number);
  *bufferLength = sizeof number;
  return TRUE;
}

} // namespace

CInternetFile::~CInternetFile() = default;

CHttpFile::~CHttpFile() {
  // An exception from Close is swallowed, because it must not leave the destructor.
  try {
    // NOLINTNEXTLINE(clang-analyzer-optin.cplusplus.VirtualCall): this class's own Close
    Close();
  } catch (...) {
  }
  // Its query may have carried a password.
  qx::WipeText(m_object);
}

void CHttpFile::Close() {
  if (m_core) m_core->Close();
}

BOOL CHttpFile::AddRequestHeaders(const wchar_t* headers, DWORD flags, int length) {
  if (!headers) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A negative length is treated like -1, meaning the text runs up to its terminator.
  const auto text = HeaderText(headers, length < 0 ? 0 : static_cast<std::size_t>(length));
  if (!text) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return m_core->AddHeaders(*text, flags) ? TRUE : FALSE;
}

BOOL CHttpFile::SendRequest(const wchar_t* headers, DWORD headersLength, void* optional,
                            DWORD optionalLength) {
  if (headers) {
    const auto text = HeaderText(headers, headersLength);
    if (!text) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    // Headers given here replace any existing headers of the same name.
    m_core->AddHeaders(*text, HTTP_ADDREQ_FLAG_REPLACE);
  }
  // The length is only used when a body buffer is present.
  m_core->Send(optional, optional ? optionalLength : 0);
  return TRUE;
}

BOOL CHttpFile::SendRequestEx(DWORD totalLength, DWORD, DWORD_PTR) {
  m_core->BeginUpload(totalLength);
  return TRUE;
}

void CHttpFile::Write(const void* buffer, UINT count) {
  if (!buffer && count) ThrowInternetError(ERROR_INVALID_PARAMETER, GetContext());
  m_core->WriteBody(buffer, count);
}

BOOL CHttpFile::EndRequest(DWORD, void*, DWORD_PTR) {
  m_core->EndUpload();
  return TRUE;
}

UINT CHttpFile::Read(void* buffer, UINT count) {
  // A null buffer is allowed when count is 0.
  if (!buffer && count) ThrowInternetError(ERROR_INVALID_PARAMETER, GetContext());
  return static_cast<UINT>(m_core->ReadBody(buffer, count));
}

BOOL CHttpFile::QueryInfo(DWORD infoLevel, std::wstring& value, DWORD* index) const {
  std::string text;
  // The number flag is removed, so this overload always returns the value as text.
  if (!QueryText(*this, infoLevel & ~HTTP_QUERY_FLAG_NUMBER, index, {}, text)) return FALSE;
  value = FromUtf8(text);
  return TRUE;
}

BOOL CHttpFile::QueryInfo(DWORD infoLevel, void* buffer, DWORD* bufferLength, DWORD* index) const {
  if (!bufferLength) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string custom;
  // For a custom query the buffer holds the header name on input. The name is read up to its NUL,
  // and no further than *bufferLength bytes.
  if ((infoLevel & HTTP_QUERY_HEADER_MASK) == HTTP_QUERY_CUSTOM && buffer) {
    const auto* name = static_cast<const wchar_t*>(buffer);
    custom = ToUtf8(std::wstring_view(name, wcsnlen(name, *bufferLength / sizeof(wchar_t))));
  }
  DWORD position = index ? *index : 0;
  std::string text;
  if (!QueryText(*this, infoLevel & ~HTTP_QUERY_FLAG_NUMBER, &position, custom, text)) return FALSE;
  if (infoLevel & HTTP_QUERY_FLAG_NUMBER) {
    if (!StoreNumber(text, buffer, bufferLength)) return FALSE;
  } else {
    const std::wstring wide = FromUtf8(text);
    // "text/html" needs 10 wide characters including the terminator. A buffer that is too small
    // gets that full size back, while success reports 9 characters, without the terminator.
    const DWORD needed = static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t));
    if (!buffer || *bufferLength < needed) {
      *bufferLength = needed;
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
    std::memcpy(buffer, wide.c_str(), needed);
    *bufferLength = needed - sizeof(wchar_t);
  }
  if (index) *index = position;
  return TRUE;
}

BOOL CHttpFile::QueryInfoStatusCode(DWORD& statusCode) const {
  const qx::inet::ResponseHead* head = m_core->Head();
  // The status code needs an open handle and a response that has already arrived.
  if (!m_core->IsOpen()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!head) {
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    return FALSE;
  }
  statusCode = static_cast<DWORD>(head->status);
  return TRUE;
}

DWORD CHttpFile::ErrorDlg(CWnd*, DWORD error, DWORD, void**) {
  // Credential and certificate errors are answered by the core's prompts, and the two redirect and
  // POST warnings as cancelled. Any other error is returned unchanged.
  switch (error) {
  case ERROR_INTERNET_INCORRECT_PASSWORD:
  case ERROR_INTERNET_INCORRECT_USER_NAME:
    return m_core->AskCredentials();
  case ERROR_INTERNET_INVALID_CA:
  case ERROR_INTERNET_SEC_CERT_DATE_INVALID:
  case ERROR_INTERNET_SEC_CERT_CN_INVALID:
    return m_core->AskCertificate();
  case ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED:
    return m_core->AskClientCertificate();
  case ERROR_INTERNET_HTTP_TO_HTTPS_ON_REDIR:
  case ERROR_INTERNET_POST_IS_NON_SECURE:
    return ERROR_CANCELLED;
  default:
    return error;
  }
}

std::wstring CHttpFile::GetFileURL() const {
  return FromUtf8(m_core->FileUrl());
}

// The 8-bit variant: both the custom name and the result are bytes. The value "close" needs 6
// bytes, and success reports 5.
BOOL HttpQueryInfoA(CHttpFile* file, DWORD infoLevel, void* buffer, DWORD* bufferLength,
                    DWORD* index) {
  if (!file) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!bufferLength) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string custom;
  if ((infoLevel & HTTP_QUERY_HEADER_MASK) == HTTP_QUERY_CUSTOM && buffer)
    custom.assign(static_cast<const char*>(buffer),
                  strnlen(static_cast<const char*>(buffer), *bufferLength));
  DWORD position = index ? *index : 0;
  std::string text;
  if (!QueryText(*file, infoLevel & ~HTTP_QUERY_FLAG_NUMBER, &position, custom, text)) return FALSE;
  if (infoLevel & HTTP_QUERY_FLAG_NUMBER) {
    if (!StoreNumber(text, buffer, bufferLength)) return FALSE;
  } else {
    const DWORD needed = static_cast<DWORD>(text.size() + 1);
    if (!buffer || *bufferLength < needed) {
      *bufferLength = needed;
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
    std::memcpy(buffer, text.c_str(), needed);
    *bufferLength = needed - 1;
  }
  if (index) *index = position;
  return TRUE;
}
