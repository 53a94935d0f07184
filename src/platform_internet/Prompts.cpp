#include "Prompts.h"

#include <mutex>

namespace qx::inet {
namespace {

struct InstalledHandler {
  std::mutex lock;
  QXPromptHandlerFunction function = nullptr;
  void* userData = nullptr;
};

InstalledHandler& Installed() {
  static InstalledHandler handler;
  return handler;
}

} // namespace

int AskPromptHandler(QXPrompt& prompt) {
  QXPromptHandlerFunction function;
  void* userData;
  {
    std::lock_guard guard(Installed().lock);
    function = Installed().function;
    userData = Installed().userData;
  }
  if (!function) return QXPromptCancel;
  try {
    return function(&prompt, userData) == QXPromptAccept ? QXPromptAccept : QXPromptCancel;
  } catch (...) {
    return QXPromptCancel;
  }
}

} // namespace qx::inet

extern "C" void QXSetPromptHandler(QXPromptHandlerFunction handler, void* userData) {
  auto& installed = qx::inet::Installed();
  std::lock_guard guard(installed.lock);
  installed.function = handler;
  installed.userData = userData;
}
