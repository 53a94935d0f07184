/*
 * Turns system error codes, platform exceptions and QXError objects into reports in the Tovek
 * error list, all filed under ModuleErrorSource. SetSystemError and SetExceptionError also store a
 * numeric code in LastErrorCode, whether or not a report is filed.
 */
#include "frame/ModuleErrors.h"

#include "frame/ErrorMessages.h"

#include <quorvex/platform/Exceptions.h>
#include <quorvex/platform/LastError.h>
#include <quorvex/platform/SystemMessages.h>

#include <memory>

namespace {

struct LocalFreeDeleter {
  void operator()(wchar_t* text) const { LocalFree(text); }
};

constexpr DWORD SystemTextFlags =
    FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM;
constexpr DWORD NeutralUserDefault = 0x400;
constexpr int ReportLevel = 4;
// Buffer length in characters given to GetErrorMessage.
constexpr UINT ExceptionTextSize = 1024;

} // namespace

void SetModuleError(int level, int code, const wchar_t* message, const wchar_t* arg0,
                    const wchar_t* arg1) {
  // A null message returns before anything is filed.
  if (message == nullptr) return;
  try {
    Tovek::SetError(static_cast<Tovek::eErrorLevel>(level), message, qx::ModuleErrorSource, code,
                    arg0, arg1);
  } catch (...) {
    // A report that cannot be filed is dropped.
  }
}

std::wstring FormatSystemText(DWORD code) {
  DWORD flags = SystemTextFlags;
  const void* source = nullptr;
  // Codes in the internet range take their text from the wininet message table. If the library
  // cannot be loaded, only the system table is searched.
  if (code >= INTERNET_ERROR_BASE && code <= ERROR_INTERNET_LAST) {
    // Loaded as a message source only; it stays loaded.
    if (HMODULE internet = LoadLibraryExW(L"wininet.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE)) {
      flags |= FORMAT_MESSAGE_FROM_HMODULE;
      source = internet;
    }
  }
  wchar_t* raw = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER, FormatMessageW writes a pointer to a new buffer into raw,
  // hence the cast of its address.
  const DWORD length = FormatMessageW(flags, source, code, NeutralUserDefault,
                                      reinterpret_cast<wchar_t*>(&raw), 0, nullptr);
  // The buffer is released with LocalFree on every return path.
  const std::unique_ptr<wchar_t, LocalFreeDeleter> text(raw);
  if (length == 0 || !text) return {};
  // length excludes the terminator, so the closing "\r\n" is kept as it is.
  return std::wstring(text.get(), length);
}

void SetSystemError(DWORD code) {
  // The code is stored before formatting, so it survives even if no text is found.
  qx::LastErrorCode = static_cast<int>(code);
  try {
    const std::wstring text = FormatSystemText(code);
    if (!text.empty()) SetModuleError(ReportLevel, 1, qx::msg::SystemText, text.c_str(), nullptr);
  } catch (...) {
    // No text, no report; the code stays stored.
  }
}

void SetExceptionError(CException* e) {
  // The thread's last error is read first, before GetErrorMessage can change it.
  qx::LastErrorCode = static_cast<int>(GetLastError());
  if (e == nullptr) return;
  wchar_t text[ExceptionTextSize];
  // Nothing is filed when the exception has no message.
  if (e->GetErrorMessage(text, ExceptionTextSize, nullptr))
    SetModuleError(ReportLevel, 1, qx::msg::SystemText, text, nullptr);
}

void SetQXError(const Tovek::QXError& e) {
  // An empty argument is passed as null, which Compose fills as empty text.
  SetModuleError(e.level, e.code, e.message.c_str(), e.arg0.empty() ? nullptr : e.arg0.c_str(),
                 e.arg1.empty() ? nullptr : e.arg1.c_str());
}
