#pragma once

// Failures of the internet layer: the platform's codes for libcurl's results,
// thrown as CInternetException with the thread's last error set.

#include <quorvex/platform/WinTypes.h>

#include <curl/curl.h>

#include <string>
#include <string_view>

namespace qx::inet {

// Sets the last error and throws CInternetException(code, context).
[[noreturn]] void ThrowInternetError(DWORD code, DWORD_PTR context = 1);

// The text of ERROR_INTERNET_EXTENDED_ERROR with the server's reply in it,
// as one report: "The server refused the request: 550 ...\r\n".
std::wstring RefusalText(std::wstring_view reply);

// Sets the last error to ERROR_INTERNET_EXTENDED_ERROR and throws it with
// the server's reply as its extended text.
[[noreturn]] void ThrowRefusal(std::wstring reply, DWORD_PTR context = 1);

// A user name or password holding CR, LF or NUL: ERROR_INVALID_PARAMETER,
// with a text that names the reason.
std::wstring LineBreakInCredentialsText();
[[noreturn]] void ThrowLineBreakInCredentials(DWORD_PTR context = 1);
// A client certificate that could not be used: `code` with `report` (which
// names the file) as its text.
[[noreturn]] void ThrowUnusableClientCertificate(DWORD code, const std::string& report);

// The internet code of a failed transfer. `osErrno` is libcurl's saved errno
// of the failing socket call (0 when none).
DWORD CodeForCurlError(CURLcode result, long osErrno);

} // namespace qx::inet
