#pragma once

// Hands the host's settings, as the frame reads them for an exchange, to the
// internet layer: the connection pool's bounds, the company's authorities,
// the client certificates set ahead of time and the delegation of Kerberos
// credentials. Process-wide; applies to the connections and requests made
// next, whichever interface (channel, batch, flat) made the exchange.

#include "ClientCertificate.h"
#include "CompanyTrust.h"
#include "ConnectionPool.h"
#include "KerberosLogin.h"

#include "frame/HostSettings.h"
#include "platform/TextCodec.h"

namespace qx::inet {

inline void ApplyHostSettings(const qx::settings::TransportSettings& settings) {
  PoolSettings pool;
  pool.on = settings.connectionPool;
  pool.perHost = settings.connectionsPerHost;
  pool.idleTotal = settings.connectionsIdleMax;
  pool.idle = settings.connectionIdle;
  ConfigureConnectionPool(pool);
  SetCompanyAuthorities(qx::platform::ToUtf8(settings.caCertificates));
  std::vector<std::pair<std::string, ClientCertificateChoice>> certificates;
  for (const auto& [host, file] : settings.clientCertificates)
    certificates.emplace_back(qx::platform::ToUtf8(host),
                              ClientCertificateChoice{qx::platform::ToUtf8(file), {}});
  SetConfiguredClientCertificates(std::move(certificates));
  SetKerberosDelegation(settings.kerberosDelegation);
}

} // namespace qx::inet
