#pragma once

// What the requests of one CInternetSession share: the agent, the proxy
// rules, the time-outs, the certificates the user accepted, the credentials
// given, and, while the process's connection pool is off
// (ConnectionPool.h), kept-alive connections with their TLS sessions and
// name look-ups.

#include "CurlHandles.h"
#include "ProxyRules.h"
#include "TlsCheck.h"

#include <quorvex/platform/WinTypes.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace qx::inet {

struct Credentials {
  std::string user;
  std::string password;
  unsigned long scheme = 0; // one CURLAUTH_ bit
};

// What a request needs from libcurl, with its ring storage: kept by the
// session after a request closes, so that the next one makes none of it anew
// (an easy and a multi handle, a receive buffer, a wake-up socket pair).
struct RequestHandles {
  EasyHandle easy;
  MultiHandle multi;            // null until a request drove itself
  std::unique_ptr<char[]> ring; // null until a request used it
};

class SessionCore {
public:
  SessionCore(std::string agent, DWORD accessType, const std::string& proxy,
              const std::string& bypass);
  ~SessionCore();
  SessionCore(const SessionCore&) = delete;
  SessionCore& operator=(const SessionCore&) = delete;

  const std::string& Agent() const noexcept { return m_agent; }
  const ProxyRules& Proxy() const noexcept { return m_proxy; }
  void SetProxy(ProxyRules rules) { m_proxy = std::move(rules); }

  const std::uint64_t traceId; // the session's identity in the network trace

  DWORD connectTimeout = 60000; // ms
  DWORD sendTimeout = 30000;    // ms without upload progress
  DWORD receiveTimeout = 30000; // ms without answer or body progress
  bool decoding = false;        // INTERNET_OPTION_HTTP_DECODING

  AcceptedCertificates& Accepted() noexcept { return m_accepted; }
  const AcceptedCertificates& Accepted() const noexcept { return m_accepted; }

  // Credentials the user gave for a server or proxy, kept for the session's
  // later requests with the same scheme (`secure`: TLS), host and port, so
  // that those given over TLS never travel in clear text.
  std::optional<Credentials> FindCredentials(bool secure, const std::string& host, unsigned port,
                                             bool proxy) const;
  // The user of the credentials FindCredentials would give; "" when none.
  // No copy of the password is made.
  std::string FindUser(bool secure, const std::string& host, unsigned port, bool proxy) const;
  void SaveCredentials(bool secure, const std::string& host, unsigned port, bool proxy,
                       Credentials given);
  // Wipes the kept passwords from memory and forgets every credential.
  void ForgetCredentials() noexcept;
  CURLSH* Share() const noexcept { return m_share.get(); }

  // Handles of a closed request (of any session), or new ones; throws when
  // they cannot be had.
  RequestHandles TakeHandles();
  // Takes back the handles of a request that left its multi handle; they
  // keep no option, callback or share of that request.
  void KeepHandles(RequestHandles handles) noexcept;

  // Requests register while they hold an easy handle on the share.
  void RequestOpened() noexcept { ++m_liveRequests; }
  void RequestClosed();
  // Drops the kept-alive connections now, or when the last open request
  // closes.
  void CloseConnections();

private:
  void NewShare();

  std::string m_agent;
  ProxyRules m_proxy;
  AcceptedCertificates m_accepted;
  std::map<std::tuple<bool, std::string, unsigned, bool>, Credentials> m_credentials;
  ShareHandle m_share;
  int m_liveRequests = 0;
  bool m_closePending = false;
};

} // namespace qx::inet
