#include "KerberosLogin.h"

#include <atomic>

namespace qx::inet {
namespace {

std::atomic<unsigned> g_delegation{0};

} // namespace

bool TicketLoginAvailable() noexcept {
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  return info && (info->features & CURL_VERSION_GSSAPI) && (info->features & CURL_VERSION_SPNEGO);
}

void SetKerberosDelegation(unsigned level) noexcept {
  g_delegation = level;
}

long KerberosDelegation() noexcept {
  return g_delegation.load() != 0 ? CURLGSSAPI_DELEGATION_POLICY_FLAG : CURLGSSAPI_DELEGATION_NONE;
}

} // namespace qx::inet
