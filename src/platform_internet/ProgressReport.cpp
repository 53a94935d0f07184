#include "ProgressReport.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace qx::inet {
namespace {

// One slot for the process: at most one of the two functions is set. A
// reporting handler is called through its own type, returning nothing, so
// that whatever it leaves in the return register is never read as an answer.
struct InstalledHandler {
  std::mutex lock;
  // Read without the lock on every block, so that a transfer without a
  // handler pays one atomic load.
  std::atomic<bool> present{false};
  QXProgressHandlerFunction report = nullptr;
  QXProgressCancelHandlerFunction cancel = nullptr;
  void* userData = nullptr;
};

InstalledHandler& Installed() {
  static InstalledHandler handler;
  return handler;
}

void Install(QXProgressHandlerFunction report, QXProgressCancelHandlerFunction cancel,
             void* userData) {
  auto& installed = Installed();
  std::lock_guard guard(installed.lock);
  installed.report = report;
  installed.cancel = cancel;
  installed.userData = userData;
  installed.present.store(report != nullptr || cancel != nullptr, std::memory_order_relaxed);
}

} // namespace

bool ProgressReport::HandlerInstalled() noexcept {
  return Installed().present.load(std::memory_order_relaxed);
}

void ProgressReport::Begin(QXProgressDirection direction, std::int64_t total,
                           const std::function<std::string()>& url, bool announce) {
  m_cancelled = false;
  m_active = HandlerInstalled();
  if (!m_active) return;
  m_url = url();
  m_progress = QXProgress{};
  m_progress.direction = direction;
  m_progress.bytesTotal = total;
  m_progress.url = m_url.c_str();
  m_last = std::chrono::steady_clock::now();
  if (announce) Report();
}

void ProgressReport::Add(std::uint64_t bytes) {
  if (!m_active) return;
  m_progress.bytesDone += bytes;
  Report();
}

void ProgressReport::AddTo(std::uint64_t done) {
  if (!m_active) return;
  m_progress.bytesDone = std::max<std::uint64_t>(m_progress.bytesDone, done);
  Report();
}

void ProgressReport::Tick() {
  if (!m_active) return;
  if (std::chrono::steady_clock::now() - m_last >= kInterval) Report();
}

long ProgressReport::WaitMilliseconds(long longest) const noexcept {
  if (!m_active || m_cancelled) return longest;
  const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - m_last);
  return std::clamp<long>(static_cast<long>((kInterval - since).count()), 1, longest);
}

void ProgressReport::Report() {
  m_last = std::chrono::steady_clock::now();
  if (m_cancelled) return;
  QXProgressHandlerFunction report;
  QXProgressCancelHandlerFunction cancel;
  void* userData;
  {
    std::lock_guard guard(Installed().lock);
    report = Installed().report;
    cancel = Installed().cancel;
    userData = Installed().userData;
  }
  int answer = 0;
  try {
    if (report)
      report(&m_progress, userData);
    else if (cancel)
      answer = cancel(&m_progress, userData);
  } catch (...) {
    // A host's display problem must not end the transfer.
  }
  if (answer != 0) m_cancelled = true;
}

} // namespace qx::inet

extern "C" void QXSetProgressHandler(QXProgressHandlerFunction handler, void* userData) {
  qx::inet::Install(handler, nullptr, userData);
}

extern "C" void QXSetProgressCancelHandler(QXProgressCancelHandlerFunction handler,
                                           void* userData) {
  qx::inet::Install(nullptr, handler, userData);
}
