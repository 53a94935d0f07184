#include "SessionCore.h"

#include "InternetErrors.h"

#include <openssl/crypto.h>

#include <mutex>

namespace qx::inet {

void EnsureCurlReady() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

SessionCore::SessionCore(std::string agent, DWORD accessType, const std::string& proxy,
                         const std::string& bypass)
    : m_agent(std::move(agent)), m_proxy(accessType, proxy, bypass) {
  EnsureCurlReady();
  NewShare();
}

SessionCore::~SessionCore() {
  ForgetCredentials();
}

void SessionCore::ForgetCredentials() noexcept {
  for (auto& [key, given] : m_credentials)
    if (!given.password.empty()) OPENSSL_cleanse(given.password.data(), given.password.size());
  m_credentials.clear();
}

std::optional<Credentials> SessionCore::FindCredentials(const std::string& host, unsigned port,
                                                        bool proxy) const {
  const auto found = m_credentials.find({host, port, proxy});
  if (found == m_credentials.end()) return std::nullopt;
  return found->second;
}

void SessionCore::SaveCredentials(const std::string& host, unsigned port, bool proxy,
                                  Credentials given) {
  auto& slot = m_credentials[{host, port, proxy}];
  if (!slot.password.empty()) OPENSSL_cleanse(slot.password.data(), slot.password.size());
  slot = std::move(given);
}

void SessionCore::NewShare() {
  ShareHandle share(curl_share_init());
  if (!share) ThrowInternetError(ERROR_NOT_ENOUGH_MEMORY);
  curl_share_setopt(share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
  curl_share_setopt(share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  curl_share_setopt(share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  m_share = std::move(share);
}

void SessionCore::RequestClosed() {
  if (m_liveRequests > 0) --m_liveRequests;
  if (m_liveRequests == 0 && m_closePending) {
    m_closePending = false;
    NewShare();
  }
}

void SessionCore::CloseConnections() {
  if (m_liveRequests == 0)
    NewShare();
  else
    m_closePending = true;
}

} // namespace qx::inet
