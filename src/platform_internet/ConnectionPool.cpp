/*
 * Carries out the process-wide pool declared in ConnectionPool.h with one never-destroyed
 * ConnectionPool, whose vector of slots, settings and condition variable are all guarded by a
 * single mutex. Take hands a thread the most recently idled slot with an equal key, makes room by
 * closing an idle slot of the same server that has another key, waits in short steps while the
 * server's bound is reached, and creates a slot beyond the bound once the deadline passes. Return
 * marks a slot idle, then closes slots that are over the server's bound, expired or over the idle
 * total. Removed slots are gathered in a local `closing` vector, so their shares are cleaned up
 * after the mutex is released.
 */
#include "ConnectionPool.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

namespace qx::inet {

// Each slot is owned through a unique_ptr, so its address stays fixed while the vector grows. The
// share's lock callbacks and a lease both hold that address.
struct PoolSlot {
  PoolKey key;
  // libcurl locks each kind of shared data through these; the slot's holder
  // is the only transfer, but a handle leaving the share may race with it.
  // Declared before the share, which uses them until it is cleaned up.
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
  ShareHandle share;
  // Only read while the slot is idle. A new slot is busy from the start, so the unset value is
  // never compared.
  std::chrono::steady_clock::time_point idleSince;
  std::thread::id holder; // default while idle
  bool Busy() const noexcept { return holder != std::thread::id(); }
};

namespace {

using Clock = std::chrono::steady_clock;
using SlotPtr = std::unique_ptr<PoolSlot>;

// There is one mutex per kind of shared data, so the connection cache and the name cache never
// block each other. The access mode is ignored, so readers lock exclusively too.
void LockData(CURL*, curl_lock_data data, curl_lock_access, void* slot) {
  static_cast<PoolSlot*>(slot)->locks.at(static_cast<std::size_t>(data)).lock();
}

void UnlockData(CURL*, curl_lock_data data, void* slot) {
  static_cast<PoolSlot*>(slot)->locks.at(static_cast<std::size_t>(data)).unlock();
}

class ConnectionPool {
public:
  static ConnectionPool& Get() {
    // Never destroyed: requests of other static objects may still return
    // slots while the process ends; the system closes the sockets.
    static auto* pool = new ConnectionPool;
    return *pool;
  }

  // Turning the pool off closes only idle slots. Busy ones close when Return sees `on` false, and
  // waiting threads wake and get null.
  void Configure(const PoolSettings& settings) {
    std::vector<SlotPtr> closing;
    {
      const std::lock_guard lock(m_mutex);
      m_settings = settings;
      if (!settings.on) TakeIdle(closing, [](const PoolSlot&) { return true; });
    }
    m_waiting.notify_all();
  }

  PoolSettings Settings() {
    const std::lock_guard lock(m_mutex);
    return m_settings;
  }

  PoolSlot* Take(const PoolKey& key, std::chrono::milliseconds waitLimit,
                 const std::function<void()>& tick) {
    const auto deadline = Clock::now() + waitLimit;
    std::vector<SlotPtr> closing;
    std::unique_lock lock(m_mutex);
    if (!m_settings.on) return nullptr;
    const auto me = std::this_thread::get_id();
    for (;;) {
      TakeExpired(closing);
      // The most recently used fitting slot: its connection is the likeliest
      // to be alive.
      PoolSlot* best = nullptr;
      // Counts every slot of the same scheme, host and port, busy or idle, whatever its key.
      std::size_t ofServer = 0;
      bool mine = false;
      for (const auto& slot : m_slots) {
        if (!slot->key.SameServer(key)) continue;
        ++ofServer;
        if (slot->holder == me) mine = true;
        if (!slot->Busy() && slot->key == key && (!best || slot->idleSince > best->idleSince))
          best = slot.get();
      }
      if (best) {
        best->holder = me;
        return best;
      }
      // With perHost 6, six slots of the server and one idle under another key, that one is
      // closed, leaving five, so a new slot is made.
      if (ofServer >= m_settings.perHost) {
        // An idle slot of the server with another key makes room.
        const auto other = std::find_if(m_slots.begin(), m_slots.end(), [&](const SlotPtr& s) {
          return !s->Busy() && s->key.SameServer(key);
        });
        if (other != m_slots.end()) {
          closing.push_back(std::move(*other));
          m_slots.erase(other);
          ofServer--;
        }
      }
      // A thread that holds a slot of the server already never waits for
      // another: it might wait for itself.
      if (ofServer < m_settings.perHost || mine || Clock::now() >= deadline)
        return NewSlot(key, me);
      // The closed shares are destroyed and `tick` runs while the mutex is free. A `tick` that
      // throws leaves without taking a slot.
      lock.unlock();
      closing.clear();
      if (tick) tick();
      lock.lock();
      // The wait is capped at 100 ms so `tick` runs about ten times a second, and then the whole
      // search repeats.
      m_waiting.wait_until(lock, std::min(deadline, Clock::now() + std::chrono::milliseconds(100)));
      if (!m_settings.on) return nullptr;
    }
  }

  void Return(PoolSlot* returned) noexcept {
    std::vector<SlotPtr> closing;
    {
      const std::lock_guard lock(m_mutex);
      const auto it = std::find_if(m_slots.begin(), m_slots.end(),
                                   [&](const SlotPtr& s) { return s.get() == returned; });
      if (it == m_slots.end()) return;
      returned->holder = {};
      returned->idleSince = Clock::now();
      std::size_t ofServer = 0;
      for (const auto& slot : m_slots)
        if (slot->key.SameServer(returned->key)) ++ofServer;
      // The count includes the returned slot. A seventh slot made past the deadline with perHost 6
      // closes here instead of going idle.
      if (!m_settings.on || ofServer > m_settings.perHost) {
        closing.push_back(std::move(*it));
        m_slots.erase(it);
      }
      TakeExpired(closing);
      // Beyond the bound of idle slots, the oldest go.
      for (;;) {
        std::size_t idle = 0;
        auto oldest = m_slots.end();
        for (auto s = m_slots.begin(); s != m_slots.end(); ++s) {
          if ((*s)->Busy()) continue;
          ++idle;
          if (oldest == m_slots.end() || (*s)->idleSince < (*oldest)->idleSince) oldest = s;
        }
        if (idle <= m_settings.idleTotal) break;
        closing.push_back(std::move(*oldest));
        m_slots.erase(oldest);
      }
    }
    m_waiting.notify_all();
    // The connections close here, outside the lock.
  }

  void CloseIdle() noexcept {
    std::vector<SlotPtr> closing;
    {
      const std::lock_guard lock(m_mutex);
      TakeIdle(closing, [](const PoolSlot&) { return true; });
    }
    m_waiting.notify_all();
  }

private:
  ConnectionPool() = default;

  // Only idle slots are taken, so a slot is never closed under the thread that holds it.
  template <class Fits> void TakeIdle(std::vector<SlotPtr>& closing, Fits fits) {
    for (auto it = m_slots.begin(); it != m_slots.end();) {
      if (!(*it)->Busy() && fits(**it)) {
        closing.push_back(std::move(*it));
        it = m_slots.erase(it);
      } else {
        ++it;
      }
    }
  }

  // With `idle` at 60 s, a slot returned 60 s or more ago is closed.
  void TakeExpired(std::vector<SlotPtr>& closing) {
    const auto limit = Clock::now() - m_settings.idle;
    TakeIdle(closing, [&](const PoolSlot& s) { return s.idleSince <= limit; });
  }

  // On any failure the half-built slot's unique_ptr cleans up its share and null goes back, which
  // the caller sees as an empty lease. The slot's address is the callbacks' user data.
  PoolSlot* NewSlot(const PoolKey& key, std::thread::id holder) {
    auto slot = std::make_unique<PoolSlot>();
    slot->share.reset(curl_share_init());
    if (!slot->share) return nullptr;
    CURLSH* share = slot->share.get();
    if (curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &LockData) != CURLSHE_OK ||
        curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &UnlockData) != CURLSHE_OK ||
        curl_share_setopt(share, CURLSHOPT_USERDATA, slot.get()) != CURLSHE_OK ||
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT) != CURLSHE_OK ||
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) != CURLSHE_OK ||
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) != CURLSHE_OK)
      return nullptr;
    slot->key = key;
    slot->holder = holder;
    m_slots.push_back(std::move(slot));
    return m_slots.back().get();
  }

  std::mutex m_mutex;
  std::condition_variable m_waiting;
  PoolSettings m_settings;
  std::vector<SlotPtr> m_slots;
};

} // namespace

// Exceptions from the pool are swallowed, as in the other noexcept wrappers below, and the
// settings stay as they were.
void ConfigureConnectionPool(const PoolSettings& settings) noexcept {
  try {
    ConnectionPool::Get().Configure(settings);
  } catch (...) {
  }
}

PoolSettings ConnectionPoolSettings() noexcept {
  try {
    return ConnectionPool::Get().Settings();
  } catch (...) {
    return {};
  }
}

std::string LoginTag(const std::string& user, const std::string& password) {
  // One random salt is made per process, so tags match only within it. If no random bytes are
  // available, the call throws.
  static const std::array<unsigned char, 32> salt = [] {
    std::array<unsigned char, 32> bytes{};
    // Without a salt a tag would be a plain digest of the password.
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) throw std::bad_alloc();
    return bytes;
  }();
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned length = 0;
  const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(),
                                                                   EVP_MD_CTX_free);
  const char separator = '\0';
  if (!md || EVP_DigestInit_ex(md.get(), EVP_sha256(), nullptr) != 1 ||
      EVP_DigestUpdate(md.get(), salt.data(), salt.size()) != 1 ||
      EVP_DigestUpdate(md.get(), password.data(), password.size()) != 1 ||
      EVP_DigestUpdate(md.get(), &separator, 1) != 1 ||
      EVP_DigestFinal_ex(md.get(), digest.data(), &length) != 1)
    throw std::bad_alloc();
  // The user goes in clear, then a newline, then the raw SHA-256 of salt, password and a NUL byte.
  // For "ann" that is "ann\n" followed by 32 bytes.
  return user + '\n' + std::string(reinterpret_cast<const char*>(digest.data()), length);
}

CURLSH* PoolLease::Share() const noexcept {
  return m_slot ? m_slot->share.get() : nullptr;
}

// Reads the current pool settings, not a value stored in the slot.
long PoolLease::IdleSeconds() const noexcept {
  return static_cast<long>(ConnectionPoolSettings().idle.count());
}

// The exchange empties the lease first, so a second Release or the destructor does nothing.
void PoolLease::Release() noexcept {
  if (m_slot) ConnectionPool::Get().Return(std::exchange(m_slot, nullptr));
}

// An exception thrown by `tick` passes through to the caller.
PoolLease LeaseConnections(const PoolKey& key, std::chrono::milliseconds waitLimit,
                           const std::function<void()>& tick) {
  return PoolLease(ConnectionPool::Get().Take(key, waitLimit, tick));
}

void CloseIdleConnections() noexcept {
  try {
    ConnectionPool::Get().CloseIdle();
  } catch (...) {
  }
}

} // namespace qx::inet
