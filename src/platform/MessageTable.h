#pragma once

// The message table behind FormatMessageW: the standard English texts of the
// codes this library can produce. Each text ends with "\r\n" as the platform's
// message texts do, so that composed messages read the same on every host.

#include <quorvex/platform/WinTypes.h>

namespace qx::platform {

// Text of a Win32 code, or null when the table has none.
const wchar_t* Win32MessageText(DWORD code);
// Text of an internet code (12000 to 12175), or null when the table has none.
const wchar_t* InternetMessageText(DWORD code);

} // namespace qx::platform
