#include "KerberosLogin.h"

#include <atomic>
#include <cstdlib>

namespace qx::inet {
namespace {

std::atomic<unsigned> g_delegation{0};

} // namespace

bool TicketLoginAvailable() noexcept {
  // libcurl formats its version texts at every call; the features stay.
  static const bool available = [] {
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    return info && (info->features & CURL_VERSION_GSSAPI) && (info->features & CURL_VERSION_SPNEGO);
  }();
  return available;
}

std::string TicketLoginTag() {
  // The cache GSS-API reads, as libcurl's look-up will find it. A password
  // login's tag is a user, a line break and a digest: this one holds no
  // line break.
  const char* cache = std::getenv("KRB5CCNAME");
  std::string tag = std::string("ticket ") + (cache ? cache : "");
  std::erase(tag, '\n');
  return tag;
}

void SetKerberosDelegation(unsigned level) noexcept {
  g_delegation = level;
}

long KerberosDelegation() noexcept {
  return g_delegation.load() != 0 ? CURLGSSAPI_DELEGATION_POLICY_FLAG : CURLGSSAPI_DELEGATION_NONE;
}

} // namespace qx::inet
