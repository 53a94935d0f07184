#include "RequestCore.h"

#include "ClientCertificate.h"
#include "CompanyTrust.h"
#include "CurlOption.h"
#include "TrustStore.h"

namespace qx::inet {
void RequestCore::TakeConnections() {
  ReleaseConnections();
  // A batch's requests share the connections of the batch's multi handle,
  // where one HTTP/2 connection carries many of them at once.
  if (m_driver) {
    SetOption(m_easy.get(), CURLOPT_SHARE, m_session.Share());
    return;
  }
  PoolKey key;
  key.secure = m_target.secure;
  key.host = m_target.host;
  key.port = m_target.port;
  // A proxy libcurl takes from the environment itself is told apart from
  // none by libcurl's own matching of proxy host and port.
  key.proxy = m_proxyUrl ? "proxy " + *m_proxyUrl : std::string("environment");
  key.proxyLogin = m_credentials.ProxyLoginTag();
  key.serverLogin = m_credentials.ServerLoginTag();
  key.accepted.assign(m_session.Accepted().begin(), m_session.Accepted().end());
  key.trustStore = TrustStoreGeneration();
  key.companyTrust = CompanyAuthoritiesLocation();
  // The certificate the handshake will show, as PrepareSslContext finds it.
  if (m_target.secure) {
    if (const auto identity = ClientIdentityFor(m_tls)) {
      const Fingerprint& print = identity->Identity();
      key.clientCertificate.assign(print.begin(), print.end());
    }
  }
  const DWORD wait = m_session.connectTimeout > 0 ? m_session.connectTimeout : 60000;
  m_connections = LeaseConnections(key, std::chrono::milliseconds(wait), [this] {
    m_progress.Tick();
    CheckCancel();
  });
  CURL* e = m_easy.get();
  if (!m_connections) {
    SetOption(e, CURLOPT_SHARE, m_session.Share());
    return;
  }
  SetOption(e, CURLOPT_SHARE, m_connections.Share());
  SetOption(e, CURLOPT_MAXAGE_CONN, m_connections.IdleSeconds());
}

void RequestCore::ReleaseConnections() noexcept {
  if (!m_connections) return;
  // Off the share before another request may hold it.
  curl_easy_setopt(m_easy.get(), CURLOPT_SHARE, nullptr);
  m_connections.Release();
}

} // namespace qx::inet
