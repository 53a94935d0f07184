#pragma once

// The transport's switches beyond its documented behaviour, read once per
// exchange: the host's registry key (SetZelRegKey) first, then the defaults
// the host set for the process (QXSetHostDefaultNumber/Text), then the
// built-in values, which keep every switch off but the connection pool.

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qx::settings {

struct TransportSettings {
  // "AcceptCompression": a channel over its own session offers compressed
  // answers.
  bool acceptCompression = false;
  // "RequestRetries": how often a GET answered 429, 502, 503 or 504 is sent
  // again.
  unsigned requestRetries = 0;
  // "RetryMaxWait": the longest wait before a retry that is taken.
  std::chrono::seconds retryMaxWait{10};
  // "ResponseCache": the folder of the response cache; empty: no cache.
  std::wstring responseCacheFolder;
  // "ResponseCacheMaxMB": the cache's bound.
  std::uint64_t responseCacheMaxBytes = std::uint64_t{512} << 20;
  // "KeepCookies": every request of the process sends back the cookies that
  // servers set, from a store in memory.
  bool keepCookies = false;
  // "TokenServiceAllowHttp": a token service may be reached over plain HTTP
  // on any address, not only on loopback.
  bool tokenServiceAllowHttp = false;
  // "BatchMaxPerHost": connections per host of a batch whose call names
  // none; 0: the batch's own default.
  unsigned batchMaxPerHost = 0;
  // "ConnectionPool": 0 keeps each session's connections to itself instead
  // of the process's pool.
  bool connectionPool = true;
  // "ConnectionsPerHost": the pool's connections to one scheme, host and
  // port (at least 1).
  unsigned connectionsPerHost = 6;
  // "ConnectionsIdleMax": the pool's idle connections over all servers.
  unsigned connectionsIdleMax = 64;
  // "ConnectionIdleSeconds": an idle pooled connection closes after this.
  std::chrono::seconds connectionIdle{60};
  // "CACertificates": a PEM file, or a folder of them, of authorities that
  // are trusted beside the system's; empty: none.
  std::wstring caCertificates;
  // The values of the subkey "ClientCertificates": for a host ("name" or
  // "name:port", the value's name), the client certificate it is shown (a
  // PKCS#12 file, or a PEM file holding the certificate and its key).
  std::vector<std::pair<std::wstring, std::wstring>> clientCertificates;
  // "KerberosDelegation": 1 forwards the user's Kerberos credentials to a
  // server that the Kerberos policy trusts for it; 0 never.
  unsigned kerberosDelegation = 0;
};

// The settings as they stand now: the host's registry file is read once.
// Never throws; a setting that cannot be read keeps its default.
TransportSettings ReadTransportSettings();

// The word of "ResponseCache" that asks for the user's own cache folder.
inline constexpr const wchar_t* kUserCacheWord = L"default";

} // namespace qx::settings
