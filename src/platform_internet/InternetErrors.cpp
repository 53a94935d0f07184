/*
 * Turns the failures of the internet layer into CInternetException, always setting the thread's
 * last error just before the throw. CodeForCurlError maps a libcurl result to a platform code. The
 * exception subclasses override GetErrorText to give one sentence built from the platform's
 * message and the detail. RefusalText is exposed so the same sentence can be built from a reply
 * without throwing.
 */
#include "InternetErrors.h"

#include <quorvex/platform/Exceptions.h>
#include <quorvex/platform/LastError.h>
#include <quorvex/platform/SystemMessages.h>

#include "platform/TextCodec.h"

#include <cerrno>

namespace qx::inet {

// The last error is set before the throw, so it is already in place when the exception is caught.
void ThrowInternetError(DWORD code, DWORD_PTR context) {
  SetLastError(code);
  throw CInternetException(code, context);
}

// Example: a platform text "Text.\r\n" and the reply "550 No file\r\n" give "Text: 550 No
// file\r\n". An empty reply returns the platform text unchanged.
std::wstring RefusalText(std::wstring_view reply) {
  // The platform's sentence, its full stop giving way to the reply.
  std::wstring text = SystemMessageText(ERROR_INTERNET_EXTENDED_ERROR);
  while (!reply.empty() && (reply.back() == L'\n' || reply.back() == L'\r'))
    reply.remove_suffix(1);
  if (reply.empty()) return text;
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L'.'))
    text.pop_back();
  text += L": ";
  text += reply;
  text += L"\r\n";
  return text;
}

namespace {

// A refusal tells its reply in the same one sentence, thrown or returned.
class Refusal : public CInternetException {
public:
  Refusal(DWORD_PTR context, std::wstring reply)
      : CInternetException(ERROR_INTERNET_EXTENDED_ERROR, context, std::move(reply)) {}
  // m_extendedText is the reply that the base class stored in the constructor above.
  std::wstring GetErrorText() const override { return RefusalText(m_extendedText); }
};

class LineBreakInCredentials : public CInternetException {
public:
  explicit LineBreakInCredentials(DWORD_PTR context)
      : CInternetException(ERROR_INVALID_PARAMETER, context) {}
  std::wstring GetErrorText() const override { return LineBreakInCredentialsText(); }
};

class UnusableClientCertificate : public CInternetException {
public:
  // The context is fixed at 1, the same default the throw helpers use.
  UnusableClientCertificate(DWORD code, std::wstring report)
      : CInternetException(code, 1), m_report(std::move(report)) {}
  // The line end is appended so this text ends like the other reports.
  std::wstring GetErrorText() const override { return m_report + L"\r\n"; }

private:
  std::wstring m_report;
};

} // namespace

void ThrowUnusableClientCertificate(DWORD code, const std::string& report) {
  SetLastError(code);
  throw UnusableClientCertificate(code, qx::platform::FromUtf8(report));
}

std::wstring LineBreakInCredentialsText() {
  std::wstring text = SystemMessageText(ERROR_INVALID_PARAMETER);
  // Trailing line breaks and full stops are trimmed, so the reason continues the same sentence
  // after ": ".
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L'.'))
    text.pop_back();
  return text + L": a user name or password contains a line break or NUL character.\r\n";
}

void ThrowLineBreakInCredentials(DWORD_PTR context) {
  SetLastError(ERROR_INVALID_PARAMETER);
  throw LineBreakInCredentials(context);
}

void ThrowRefusal(std::wstring reply, DWORD_PTR context) {
  SetLastError(ERROR_INTERNET_EXTENDED_ERROR);
  throw Refusal(context, std::move(reply));
}

// osErrno is only read for send and receive errors. Any libcurl result not listed falls to
// ERROR_INTERNET_INTERNAL_ERROR.
DWORD CodeForCurlError(CURLcode result, long osErrno) {
  switch (result) {
  case CURLE_OK:
    return ERROR_SUCCESS;
  case CURLE_UNSUPPORTED_PROTOCOL:
    return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
  case CURLE_URL_MALFORMAT:
    return ERROR_INTERNET_INVALID_URL;
  case CURLE_COULDNT_RESOLVE_PROXY:
  case CURLE_COULDNT_RESOLVE_HOST:
    return ERROR_INTERNET_NAME_NOT_RESOLVED;
  case CURLE_COULDNT_CONNECT:
    return ERROR_INTERNET_CANNOT_CONNECT;
  case CURLE_OPERATION_TIMEDOUT:
    return ERROR_INTERNET_TIMEOUT;
  case CURLE_WEIRD_SERVER_REPLY:
  case CURLE_HTTP2:
  case CURLE_HTTP2_STREAM:
  case CURLE_BAD_CONTENT_ENCODING:
    return ERROR_HTTP_INVALID_SERVER_RESPONSE;
  case CURLE_TOO_MANY_REDIRECTS:
  case CURLE_SEND_FAIL_REWIND:
    return ERROR_HTTP_REDIRECT_FAILED;
  case CURLE_GOT_NOTHING:
  case CURLE_PARTIAL_FILE:
    return ERROR_INTERNET_CONNECTION_ABORTED;
  case CURLE_SEND_ERROR:
  case CURLE_RECV_ERROR:
    // ECONNRESET or EPIPE means the peer reset the connection; any other errno, including 0,
    // counts as aborted.
    return osErrno == ECONNRESET || osErrno == EPIPE ? ERROR_INTERNET_CONNECTION_RESET
                                                     : ERROR_INTERNET_CONNECTION_ABORTED;
  case CURLE_PEER_FAILED_VERIFICATION:
    return ERROR_INTERNET_INVALID_CA;
  case CURLE_SSL_CONNECT_ERROR:
  case CURLE_SSL_CERTPROBLEM:
  case CURLE_SSL_CIPHER:
  case CURLE_SSL_CACERT_BADFILE:
  case CURLE_SSL_ENGINE_NOTFOUND:
  case CURLE_SSL_ENGINE_SETFAILED:
  case CURLE_SSL_ISSUER_ERROR:
  case CURLE_SSL_CRL_BADFILE:
  case CURLE_SSL_SHUTDOWN_FAILED:
  case CURLE_USE_SSL_FAILED:
    return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
  case CURLE_LOGIN_DENIED:
    return ERROR_INTERNET_LOGIN_FAILURE;
  case CURLE_ABORTED_BY_CALLBACK:
    return ERROR_INTERNET_OPERATION_CANCELLED;
  case CURLE_OUT_OF_MEMORY:
    return ERROR_NOT_ENOUGH_MEMORY;
  case CURLE_REMOTE_ACCESS_DENIED:
    return ERROR_ACCESS_DENIED;
  case CURLE_REMOTE_FILE_NOT_FOUND:
    return ERROR_FILE_NOT_FOUND;
  default:
    return ERROR_INTERNET_INTERNAL_ERROR;
  }
}

} // namespace qx::inet
