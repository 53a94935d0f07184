#include "Interrupt.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace qxws {
namespace {

volatile std::sig_atomic_t g_signal = 0;
// The tool's standard error, kept while the command's own output goes to
// the null device.
volatile int g_savedError = -1;
int g_nullDevice = -1;

void OnSignal(int number) {
  if (g_signal != 0) {
    // A second signal: the user wants out now.
    (void)std::signal(number, SIG_DFL);
    (void)std::raise(number);
    return;
  }
  g_signal = number;
  // Only async-signal-safe calls here: dup and dup2 are.
  if (g_nullDevice >= 0) {
    g_savedError = dup(STDERR_FILENO);
    dup2(g_nullDevice, STDERR_FILENO);
  }
}

} // namespace

void InstallInterrupt() {
  g_nullDevice = open("/dev/null", O_WRONLY | O_CLOEXEC);
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // One signal at a time: a second one waits until the first is handled.
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  // No SA_RESTART: a question waiting for its answer gives up.
  action.sa_flags = 0;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  QXSetProgressCancelHandler(CancelOnInterrupt, nullptr);
}

bool Interrupted() {
  return g_signal != 0;
}

int CancelOnInterrupt(const QXProgress*, void*) {
  return Interrupted() ? 1 : 0;
}

int ReportInterrupt() {
  const int fd = g_savedError >= 0 ? g_savedError : STDERR_FILENO;
  // The progress line or the echoed ^C may stand on the terminal's line.
  const char* line = isatty(fd) == 1 ? "\nqxws: interrupted\n" : "qxws: interrupted\n";
  const ssize_t written = write(fd, line, std::strlen(line));
  (void)written;
  return kInterruptedExit;
}

} // namespace qxws
