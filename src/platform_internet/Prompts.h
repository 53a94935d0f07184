#pragma once

// Asking the host's prompt handler (QXSetPromptHandler).

#include <quorvex/platform/PromptHandler.h>

namespace qx::inet {

// The handler's answer; QXPromptCancel when none is installed.
int AskPromptHandler(QXPrompt& prompt);

} // namespace qx::inet
