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

// Handles of closed requests, kept for the next request of any session: a
// new channel then makes none anew. A few sets cover requests kept open side by side
// without holding much memory idle.
constexpr std::size_t kMaxIdleHandles = 8;

struct IdleHandles {
  std::mutex lock;
  std::vector<RequestHandles> handles;
};

IdleHandles& Idle() {
  // Never destroyed: sessions of static objects may close while the process
  // ends.
  static auto* idle = new IdleHandles;
  return *idle;
}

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
    IdleHandles& idle = Idle();
    const std::lock_guard<std::mutex> lock(idle.lock);
    if (!idle.handles.empty()) {
      RequestHandles handles = std::move(idle.handles.back());
      idle.handles.pop_back();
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
  // libcurl keeps a transfer's system error through curl_easy_reset and
  // would report it again for a later failure that had none: such a handle
  // is not kept.
  long osErrno = 0;
  if (curl_easy_getinfo(handles.easy.get(), CURLINFO_OS_ERRNO, &osErrno) != CURLE_OK ||
      osErrno != 0)
    return;
  curl_easy_reset(handles.easy.get());
  // A transfer that failed between connecting and its end (a redirect
  // refused) leaves libcurl's receive buffer allocated, and the next
  // request could not choose its size: such a handle is not kept.
  if (curl_easy_setopt(handles.easy.get(), CURLOPT_BUFFERSIZE, long{CURL_MAX_WRITE_SIZE}) !=
      CURLE_OK)
    return;
  // Off the share, which CloseConnections may replace while these wait.
  curl_easy_setopt(handles.easy.get(), CURLOPT_SHARE, nullptr);
  try {
    IdleHandles& idle = Idle();
    const std::lock_guard<std::mutex> lock(idle.lock);
    if (idle.handles.size() < kMaxIdleHandles) idle.handles.push_back(std::move(handles));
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
