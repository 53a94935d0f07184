/*
 * Copies the transport settings' pool fields (the on switch, the per-host bound and the idle
 * limits) into a PoolSettings and hands it to ConfigureConnectionPool.
 */
#include "WebCommunicateImpl.h"

#include "platform_internet/ConnectionPool.h"

void WebCommunicateImpl::ApplyConnectionSettings(
    const qx::settings::TransportSettings& settings) noexcept {
  qx::inet::PoolSettings pool;
  pool.on = settings.connectionPool;
  pool.perHost = settings.connectionsPerHost;
  pool.idleTotal = settings.connectionsIdleMax;
  pool.idle = settings.connectionIdle;
  qx::inet::ConfigureConnectionPool(pool);
}
