#include "SessionCore.h"
#include "Trace.h"

#include "CurlMemory.h"
#include "InternetErrors.h"

#include <openssl/crypto.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace qx::inet {
namespace {

// Sequential requests need one set; a few more cover requests kept open side
// by side without holding much memory idle.
constexpr std::size_t kMaxIdleHandles = 2;

} // namespace

// When the host has set libcurl up before us, its memory functions stay.
void EnsureCurlReady() {
  static std::once_flag once;
  std::call_once(once, [] {
    curl_global_init_mem(CURL_GLOBAL_DEFAULT, std::malloc, curl_memory::Free, curl_memory::Realloc,
                         strdup, std::calloc);
  });
}

SessionCore::SessionCore(std::string agent, DWORD accessType, const std::string& proxy,
                         const std::string& bypass)
    : traceId(trace::NewId()), m_agent(std::move(agent)), m_proxy(accessType, proxy, bypass) {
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

std::optional<Credentials> SessionCore::FindCredentials(bool secure, const std::string& host,
                                                        unsigned port, bool proxy) const {
  const auto found = m_credentials.find({secure, host, port, proxy});
  if (found == m_credentials.end()) return std::nullopt;
  return found->second;
}

std::string SessionCore::FindUser(bool secure, const std::string& host, unsigned port,
                                  bool proxy) const {
  const auto found = m_credentials.find({secure, host, port, proxy});
  return found == m_credentials.end() ? std::string() : found->second.user;
}

void SessionCore::SaveCredentials(bool secure, const std::string& host, unsigned port, bool proxy,
                                  Credentials given) {
  auto& slot = m_credentials[{secure, host, port, proxy}];
  if (!slot.password.empty()) OPENSSL_cleanse(slot.password.data(), slot.password.size());
  slot = std::move(given);
}

RequestHandles SessionCore::TakeHandles() {
  {
    const std::lock_guard<std::mutex> lock(m_idleLock);
    if (!m_idle.empty()) {
      RequestHandles handles = std::move(m_idle.back());
      m_idle.pop_back();
      return handles;
    }
  }
  // The multi handle is made by the request that drives itself (a batch
  // drives many through its own).
  RequestHandles handles;
  handles.easy.reset(curl_easy_init());
  if (!handles.easy) ThrowInternetError(ERROR_NOT_ENOUGH_MEMORY);
  return handles;
}

void SessionCore::KeepHandles(RequestHandles handles) noexcept {
  if (!handles.easy) return;
  curl_easy_reset(handles.easy.get());
  // Off the share, which CloseConnections may replace while these wait.
  curl_easy_setopt(handles.easy.get(), CURLOPT_SHARE, nullptr);
  try {
    const std::lock_guard<std::mutex> lock(m_idleLock);
    if (m_idle.size() < kMaxIdleHandles) m_idle.push_back(std::move(handles));
  } catch (...) {
    // Not kept: the handles go with this frame.
  }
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
