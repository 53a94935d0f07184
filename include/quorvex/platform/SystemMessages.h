#pragma once

#include <quorvex/Export.h>
#include <quorvex/platform/WinTypes.h>

#include <cstdarg>
#include <string>

// The system message table: the standard texts of the Win32 and internet
// codes that this library can produce. A code without a text yields none.

// The internet message source: "wininet.dll" (any case) loads; other names
// fail with ERROR_MOD_NOT_FOUND (126).
HMODULE LoadLibraryExW(const wchar_t* name, void* reserved, DWORD flags);

// With FORMAT_MESSAGE_ALLOCATE_BUFFER, `buffer` is really a wchar_t** that
// receives a text to be freed with LocalFree. Returns the text's length, 0
// when the code has no text (last error ERROR_MR_MID_NOT_FOUND).
// FROM_SYSTEM finds Win32 texts; FROM_HMODULE with the internet source finds
// internet texts.
DWORD FormatMessageW(DWORD flags, const void* source, DWORD messageId, DWORD languageId,
                     wchar_t* buffer, DWORD size, va_list* arguments);
void* LocalFree(void* memory);

// The table's text for a code (internet or Win32), empty when none.
std::wstring SystemMessageText(DWORD code);
