#pragma once

#include <quorvex/Export.h>
#include <quorvex/platform/WinTypes.h>

// The registry over files in the .reg text format ("Windows Registry Editor
// Version 5.00", [HKEY_CURRENT_USER\Software\...] sections, "Name"=dword:...
// and "Name"="text" values), UTF-8 or UTF-16LE with a byte order mark. A
// predefined root is bound to a file; the file is read at every open and
// query, so a value can change while the host runs. Key paths and value names
// compare without case.
//
// As on Windows, the functions return their error code and leave the
// thread's last error alone: ERROR_FILE_NOT_FOUND for a missing key, value,
// binding or file, ERROR_BADDB for a file without the header line,
// ERROR_INVALID_HANDLE for a handle that is neither predefined nor open.

// Binds `root` (HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, ...) to a .reg file;
// a null or empty path removes the binding. Returns false for a root that is
// not predefined. Safe to call from any thread.
extern "C" QX_EXPORT bool QXBindRegistryFile(HKEY root, const wchar_t* regFilePath);

// Opens `subKey` ("Software\\Vendor\\App", backslash-separated, no leading
// backslash; null or empty opens the key itself) under an open or predefined
// key. The handle is released with RegCloseKey.
LSTATUS RegOpenKeyExW(HKEY key, const wchar_t* subKey, DWORD options, REGSAM access, HKEY* result);
// REG_DWORD values give 4 bytes, REG_SZ values their UTF-16LE text with the
// terminator, as on Windows; a null or empty name is the default value ("@").
// ERROR_MORE_DATA, with the size needed in `*dataSize`, when `data` is too
// small; a null `data` asks just for type and size.
LSTATUS RegQueryValueExW(HKEY key, const wchar_t* valueName, DWORD* reserved, DWORD* type,
                         BYTE* data, DWORD* dataSize);
LSTATUS RegCloseKey(HKEY key);
