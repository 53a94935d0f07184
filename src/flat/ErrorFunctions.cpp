// The flat interface's view of the error state.

#include <quorvex/flat/QXFlat.h>

#include "frame/ModuleErrors.h"

#include <quorvex/utility/Tovek.h>

namespace {

void AppendReport(const wchar_t* text) {
  if (text) qx::ErrorMessageText += text;
}

} // namespace

extern "C" {

uint32_t QXGetErrorCode(void) {
  return static_cast<uint32_t>(qx::LastErrorCode);
}

const char* QXGetErrorMessage(void) {
  try {
    qx::ErrorMessageText.clear();
    if (Tovek::HaveErrors()) {
      if (Tovek::cErrorSystem* errors = Tovek::cErrorSystem::Instance())
        errors->ReportToCallback(AppendReport);
    }
    qx::ErrorMessageTextA = Tovek::WStringToString(qx::ErrorMessageText.c_str());
    return qx::ErrorMessageTextA.c_str();
  } catch (...) {
    // Out of memory while joining: an empty text rather than a half one.
    qx::ErrorMessageText.clear();
    qx::ErrorMessageTextA.clear();
    return qx::ErrorMessageTextA.c_str();
  }
}

void QXClearErrors(void) {
  try {
    Tovek::ClearErrors();
    qx::LastErrorCode = 0;
  } catch (...) {
    // Clearing takes nothing that can run out.
  }
}

} // extern "C"
