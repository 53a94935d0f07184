/*
 * Keeps one process-wide prompt handler in a HandlerSlot. AskPromptHandler takes the handler with
 * its user data and turns any answer other than accept, or any exception, into a cancel.
 */
#include "Prompts.h"

#include "HandlerSlot.h"

namespace qx::inet {
namespace {

HandlerSlot<QXPromptHandlerFunction>& Installed() {
  static HandlerSlot<QXPromptHandlerFunction> slot;
  return slot;
}

} // namespace

int AskPromptHandler(QXPrompt& prompt) {
  const auto [function, userData] = Installed().Take();
  if (!function) return QXPromptCancel;
  try {
    return function(&prompt, userData) == QXPromptAccept ? QXPromptAccept : QXPromptCancel;
  } catch (...) {
    return QXPromptCancel;
  }
}

} // namespace qx::inet

extern "C" void QXSetPromptHandler(QXPromptHandlerFunction handler, void* userData) {
  qx::inet::Installed().Set(handler, userData, handler != nullptr);
}
