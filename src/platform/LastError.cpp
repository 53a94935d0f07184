/*
 * Keeps a per-thread last-error code in the Win32 style and turns C errno values into the nearest
 * Win32 codes, so POSIX failures can be reported through GetLastError. A thread's code changes
 * only through SetLastError.
 */
#include <quorvex/platform/LastError.h>

#include <cerrno>

namespace {
// Each thread starts at ERROR_SUCCESS and never sees another thread's code.
thread_local DWORD t_lastError = ERROR_SUCCESS;
}

DWORD GetLastError() {
  return t_lastError;
}

void SetLastError(DWORD code) {
  t_lastError = code;
}

// Several errno values share one code: EBUSY and ETXTBSY both give ERROR_SHARING_VIOLATION. Any
// value not listed gives ERROR_GEN_FAILURE, never success.
DWORD WinErrorFromErrno(int err) {
  switch (err) {
  case 0:
    return ERROR_SUCCESS;
  case ENOENT:
  case ENXIO:
    return ERROR_FILE_NOT_FOUND;
  case ENOTDIR:
    return ERROR_PATH_NOT_FOUND;
  case EMFILE:
  case ENFILE:
    return ERROR_TOO_MANY_OPEN_FILES;
  case EACCES:
  case EPERM:
  case EROFS:
  case EISDIR:
    return ERROR_ACCESS_DENIED;
  case EBADF:
    return ERROR_INVALID_HANDLE;
  case ENOMEM:
    return ERROR_NOT_ENOUGH_MEMORY;
  case ENODEV:
    return ERROR_INVALID_DRIVE;
  case EBUSY:
  case ETXTBSY:
    return ERROR_SHARING_VIOLATION;
  case EWOULDBLOCK:
    return ERROR_LOCK_VIOLATION;
  case ENOTSUP:
    return ERROR_NOT_SUPPORTED;
  case EEXIST:
    return ERROR_FILE_EXISTS;
  case EINVAL:
  case ESPIPE:
  case EOVERFLOW:
    return ERROR_INVALID_PARAMETER;
  case EPIPE:
    return ERROR_BROKEN_PIPE;
  case ENOSPC:
  case EDQUOT:
  case EFBIG:
    return ERROR_DISK_FULL;
  case ENAMETOOLONG:
    return ERROR_FILENAME_EXCED_RANGE;
  case ENOTEMPTY:
    return ERROR_DIR_NOT_EMPTY;
  case EXDEV:
    return ERROR_NOT_SAME_DEVICE;
  case ELOOP:
    return ERROR_CANT_RESOLVE_FILENAME;
  case EIO:
    return ERROR_IO_DEVICE;
  case ECANCELED:
    return ERROR_CANCELLED;
  default:
    return ERROR_GEN_FAILURE;
  }
}
