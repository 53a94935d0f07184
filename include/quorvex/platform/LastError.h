#pragma once

#include <quorvex/Export.h>
#include <quorvex/platform/WinTypes.h>

// The calling thread's last platform error. Every failing platform call of
// this library sets it.
QX_EXPORT DWORD GetLastError();
QX_EXPORT void SetLastError(DWORD code);

// Windows code for a POSIX errno value (ENOENT gives 2, EACCES gives 5, ...).
DWORD WinErrorFromErrno(int err);
