#pragma once

#include <quorvex/Export.h>
#include <quorvex/platform/WinTypes.h>

#include <cstdarg>
#include <string>

// The system message table: the standard English texts of the Win32 and
// internet codes that this library can produce, each ending with "\r\n" as
// the platform's texts do. A code without a text yields none.

// The internet message source: "wininet.dll" (any case, with or without a
// directory or the ".dll") loads; other names fail with ERROR_MOD_NOT_FOUND
// (126). The handle needs no release.
HMODULE LoadLibraryExW(const wchar_t* name, void* reserved, DWORD flags);

// With FORMAT_MESSAGE_ALLOCATE_BUFFER, `buffer` is really a wchar_t** that
// receives a text to be freed with LocalFree; otherwise the text goes into
// `buffer` of `size` characters (ERROR_INSUFFICIENT_BUFFER when it does not
// fit). Returns the text's length, 0 when the code has no text (last error
// ERROR_MR_MID_NOT_FOUND). FROM_HMODULE with the internet source finds
// internet texts; FROM_SYSTEM finds Win32 texts, after the module when both
// are given. Every language gets the English text; inserts are not filled.
DWORD FormatMessageW(DWORD flags, const void* source, DWORD messageId, DWORD languageId,
                     wchar_t* buffer, DWORD size, va_list* arguments);
void* LocalFree(void* memory);

// The table's text for a code (internet or Win32), empty when none.
std::wstring SystemMessageText(DWORD code);
