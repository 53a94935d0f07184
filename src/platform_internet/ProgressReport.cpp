#include "ProgressReport.h"

#include "HandlerSlot.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace qx::inet {
namespace {

// One slot for the process: at most one of the two functions is set. A
// reporting handler is called through its own type, returning nothing, so
// that whatever it leaves in the return register is never read as an answer.
struct Handlers {
  QXProgressHandlerFunction report = nullptr;
  QXProgressCancelHandlerFunction cancel = nullptr;
};

HandlerSlot<Handlers>& Installed() {
  static HandlerSlot<Handlers> slot;
  return slot;
}

void Install(QXProgressHandlerFunction report, QXProgressCancelHandlerFunction cancel,
             void* userData) {
  Installed().Set({report, cancel}, userData, report != nullptr || cancel != nullptr);
}

} // namespace

bool ProgressReport::HandlerInstalled() noexcept {
  return Installed().Present();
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
  const auto [handlers, userData] = Installed().Take();
  const auto [report, cancel] = handlers;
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
