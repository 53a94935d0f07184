#pragma once

// Failures of the internet layer: the platform's codes for libcurl's results,
// thrown as CInternetException with the thread's last error set.

#include <quorvex/platform/WinTypes.h>

#include <curl/curl.h>

namespace qx::inet {

// Sets the last error and throws CInternetException(code, context).
[[noreturn]] void ThrowInternetError(DWORD code, DWORD_PTR context = 1);

// The internet code of a failed transfer. `osErrno` is libcurl's saved errno
// of the failing socket call (0 when none).
DWORD CodeForCurlError(CURLcode result, long osErrno);

} // namespace qx::inet
