#pragma once

#include <quorvex/Export.h>
#include <quorvex/platform/WinTypes.h>

// The registry over files in the .reg text format ("Windows Registry Editor
// Version 5.00", [HKEY_CURRENT_USER\Software\...] sections, "Name"=dword:...
// and "Name"="text" values). A predefined root is bound to a file; the file
// is read at every query, so a value can change while the host runs.

// Binds `root` (HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, ...) to a .reg file;
// a null or empty path removes the binding. Returns false for a root that is
// not predefined.
extern "C" QX_EXPORT bool QXBindRegistryFile(HKEY root, const wchar_t* regFilePath);

LSTATUS RegOpenKeyExW(HKEY key, const wchar_t* subKey, DWORD options, REGSAM access, HKEY* result);
// REG_DWORD values give 4 bytes, REG_SZ values their UTF-16LE text with the
// terminator, as on Windows. ERROR_MORE_DATA when `data` is too small.
LSTATUS RegQueryValueExW(HKEY key, const wchar_t* valueName, DWORD* reserved, DWORD* type,
                         BYTE* data, DWORD* dataSize);
LSTATUS RegCloseKey(HKEY key);
