#pragma once

// A handler the host installs for the whole process with its user data:
// set from any thread, taken by every exchange that reports to it.

#include <atomic>
#include <mutex>

namespace qx::inet {

template <class Handler> class HandlerSlot {
public:
  struct Taken {
    Handler handler{};
    void* userData = nullptr;
  };

  // `present`: whether `handler` will be called at all.
  void Set(Handler handler, void* userData, bool present) {
    std::lock_guard guard(m_lock);
    m_handler = handler;
    m_userData = userData;
    m_present.store(present, std::memory_order_relaxed);
  }

  // The handler and its user data as one pair, as they were set together.
  Taken Take() const {
    std::lock_guard guard(m_lock);
    return {m_handler, m_userData};
  }

  // Without the lock: an exchange with no handler pays one atomic load.
  bool Present() const noexcept { return m_present.load(std::memory_order_relaxed); }

private:
  mutable std::mutex m_lock;
  std::atomic<bool> m_present{false};
  Handler m_handler{};
  void* m_userData = nullptr;
};

} // namespace qx::inet
