#pragma once

// The kept-alive connections of the whole process, with their TLS sessions
// and name look-ups, shared by every session's requests.
//
// libcurl cannot share one connection cache between threads that run
// transfers at the same time, so the pool hands out slots: each slot is a
// share of its own (connections, TLS sessions, name look-ups) that one
// request at a time holds, from the start of its transfer until it leaves
// its multi handle. A slot serves only requests with the same key: the
// server, and everything that decides whom the connection trusts and as whom
// it speaks (the certificates the session accepted, the trust store, the
// proxy and its login, the server login, a client certificate). The slots of
// one server are bounded; a request finding all of them taken waits for one.

#include "CurlHandles.h"
#include "TlsCheck.h"

#include <quorvex/platform/WinTypes.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qx::inet {

struct PoolSettings {
  bool on = true;                // false: each session keeps its own connections
  unsigned perHost = 6;          // slots (one connection each) per scheme, host and port
  unsigned idleTotal = 64;       // idle slots over all servers
  std::chrono::seconds idle{60}; // an idle connection closes after this
};

// The settings the next requests use; read by the host settings' reader of
// each exchange.
void ConfigureConnectionPool(const PoolSettings& settings) noexcept;
PoolSettings ConnectionPoolSettings() noexcept;

// What a pooled connection may serve; two requests share slots only when
// their keys are equal.
struct PoolKey {
  bool secure = false;
  std::string host;
  unsigned port = 0;
  std::string proxy; // the proxy's URL, "" for none
  // LoginTag of the proxy's and of the server's credentials, or
  // TicketLoginTag where a ticket may answer; "" for none.
  std::string proxyLogin;
  std::string serverLogin;
  // The session's accepted certificates, all of them: a redirect may take
  // the slot's request to another server.
  std::vector<std::pair<AcceptedCertificate, unsigned>> accepted;
  std::uint64_t trustStore = 0;  // TrustStore generation
  std::string clientCertificate; // an identity of the client certificate, "" for none
  std::string companyTrust;      // the location of the host's added authorities, "" for none

  bool operator==(const PoolKey&) const = default;
  bool SameServer(const PoolKey& other) const noexcept {
    return secure == other.secure && port == other.port && host == other.host;
  }
};

// A digest standing for a user and password, salted for the process, so
// that keys compare logins without holding a second copy of the password.
std::string LoginTag(const std::string& user, const std::string& password);

struct PoolSlot;

// One slot, held: its share goes on the request's easy handle. The handle
// must leave the share (CURLOPT_SHARE null) before the lease ends.
class PoolLease {
public:
  PoolLease() = default;
  explicit PoolLease(PoolSlot* slot) noexcept : m_slot(slot) {}
  ~PoolLease() { Release(); }
  PoolLease(PoolLease&& other) noexcept : m_slot(std::exchange(other.m_slot, nullptr)) {}
  PoolLease& operator=(PoolLease&& other) noexcept {
    if (this != &other) {
      Release();
      m_slot = std::exchange(other.m_slot, nullptr);
    }
    return *this;
  }
  PoolLease(const PoolLease&) = delete;
  PoolLease& operator=(const PoolLease&) = delete;

  explicit operator bool() const noexcept { return m_slot != nullptr; }
  CURLSH* Share() const noexcept;
  long IdleSeconds() const noexcept;
  void Release() noexcept;

private:
  PoolSlot* m_slot = nullptr;
};

// A slot for `key`, or an empty lease when the pool is off. When every slot
// of the server is held by other threads, waits for one until `waitLimit`
// has passed (then takes one beyond the bound), calling `tick` about ten
// times a second with no lock held; `tick` may throw to give up.
PoolLease LeaseConnections(const PoolKey& key, std::chrono::milliseconds waitLimit,
                           const std::function<void()>& tick);

// Closes every idle pooled connection now.
void CloseIdleConnections() noexcept;

} // namespace qx::inet
