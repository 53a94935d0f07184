#pragma once

// The boundary of every flat function: whatever its work throws is filed
// here and turns into the function's failure result, so that nothing reaches
// the host, not even memory exhaustion.

#include "frame/ErrorMessages.h"
#include "frame/ModuleErrors.h"

#include <quorvex/platform/Exceptions.h>
#include <quorvex/platform/LastError.h>
#include <quorvex/utility/Tovek.h>

#include <new>
#include <utility>

namespace qx::flat {

// A platform call that returned failure; its code goes to SetSystemError.
struct SystemFailure {
  DWORD code;
};

// A null or unusable argument: "Invalid argument passed to DLL function.".
[[noreturn]] inline void ThrowInvalidArgument() {
  throw Tovek::QXError(2, qx::msg::InvalidArgument);
}

// The object behind a handle the function checks.
template <class T> T& Require(T* handle) {
  if (!handle) ThrowInvalidArgument();
  return *handle;
}

// Ends the work with the thread's last error when a platform call failed.
inline void CheckPlatform(BOOL result) {
  if (!result) throw SystemFailure{GetLastError()};
}

// Files the exception being handled. Call only from a catch block.
inline void FileCurrentFailure() noexcept {
  try {
    try {
      throw;
    } catch (const Tovek::QXError& e) {
      SetQXError(e);
    } catch (const SystemFailure& failure) {
      SetSystemError(failure.code);
    } catch (CException& e) {
      SetExceptionError(&e);
    } catch (const std::bad_alloc&) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      CMemoryException memory;
      SetExceptionError(&memory);
    } catch (...) {
      SetSystemError(ERROR_INTERNET_INTERNAL_ERROR);
    }
  } catch (...) {
    // Filing failed as well; the failure result still tells the host.
  }
}

// Runs `work` and returns its result, or `failure` once whatever it threw is
// filed.
template <class Result, class Work> Result Guarded(Result failure, Work&& work) noexcept {
  try {
    return std::forward<Work>(work)();
  } catch (...) {
    FileCurrentFailure();
    return failure;
  }
}

template <class Work> void Guarded(Work&& work) noexcept {
  try {
    std::forward<Work>(work)();
  } catch (...) {
    FileCurrentFailure();
  }
}

} // namespace qx::flat
