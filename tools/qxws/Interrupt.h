#pragma once

// Ctrl-C (SIGINT) and SIGTERM: the running exchange is cancelled through the
// library's progress handler, the command cleans up as after any failure,
// and the tool ends with one line and exit code 130. Until then everything
// the command would print on standard error is dropped, so that the line is
// the only one. A second signal ends the tool at once.

#include <quorvex/platform/ProgressHandler.h>

namespace qxws {

constexpr int kInterruptedExit = 130;

// Installs the signal handlers and the progress handler that cancels
// (QXSetProgressCancelHandler).
void InstallInterrupt();
bool Interrupted();
// The progress handler's answer: nonzero once a signal came.
int CancelOnInterrupt(const QXProgress* progress, void* userData);
// Prints the one line on the standard error the tool had; returns 130.
int ReportInterrupt();

} // namespace qxws
