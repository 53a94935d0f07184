#pragma once

// One transfer's progress, told to the host's progress handler: one that only
// reports (QXSetProgressHandler), or one whose answer may cancel the transfer
// (QXSetProgressCancelHandler). The transfer loops report every block they
// move and call Tick while they wait, so that the handler hears from a
// stalled transfer at least every kInterval.

#include <quorvex/platform/ProgressHandler.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace qx::inet {

class ProgressReport {
public:
  static constexpr std::chrono::milliseconds kInterval{100};

  // Whether a handler is installed: one atomic load.
  static bool HandlerInstalled() noexcept;

  // A new body moving in `direction`; `total` is -1 when unknown. `url`
  // builds the URL shown, only when a handler is installed. `announce`
  // reports the start at once; otherwise the first report is the first
  // block or tick.
  void Begin(QXProgressDirection direction, std::int64_t total,
             const std::function<std::string()>& url, bool announce);
  void SetTotal(std::int64_t total) noexcept { m_progress.bytesTotal = total; }
  // `bytes` more moved; reports.
  void Add(std::uint64_t bytes);
  // `done` bytes moved in all (a count kept elsewhere); reports.
  void AddTo(std::uint64_t done);
  // Repeats the last report when it is kInterval old.
  void Tick();
  // How long a loop may wait before the next Tick is due; `longest` without
  // a handler.
  long WaitMilliseconds(long longest) const noexcept;

  // The handler asked to stop; sticky until the next Begin.
  bool Cancelled() const noexcept { return m_cancelled; }
  bool Active() const noexcept { return m_active; }

private:
  void Report();

  bool m_active = false;
  bool m_cancelled = false;
  QXProgress m_progress{};
  std::string m_url;
  std::chrono::steady_clock::time_point m_last{};
};

} // namespace qx::inet
