// A named proxy's server text and bypass list as a host hands them over,
// then the decision for a host name: input lines are the proxy text, the
// bypass list and the host.

#include "platform_internet/ProxyRules.h"

#include <quorvex/platform/Internet.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_proxybypass: %s\n", what);
  std::abort();
}

std::string NextLine(std::string_view& text) {
  const auto end = text.find('\n');
  std::string line(text.substr(0, end));
  text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  return line;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string proxy = NextLine(input);
  const std::string bypass = NextLine(input);
  const std::string host = NextLine(input);

  const qx::inet::ProxyRules rules(INTERNET_OPEN_TYPE_PROXY, proxy, bypass);
  const bool bypassed = rules.Bypassed(host);
  for (const char* scheme : {"http", "https"}) {
    const auto chosen = rules.ProxyFor(scheme, host);
    if (!chosen) Fail("a named proxy left the choice to the environment");
    if (bypassed && !chosen->empty()) Fail("a bypassed host goes through the proxy");
  }
  qx::inet::WildcardMatch(bypass, host);

  const qx::inet::ProxyRules direct(INTERNET_OPEN_TYPE_DIRECT, proxy, bypass);
  const auto none = direct.ProxyFor("http", host);
  if (!none || !none->empty()) Fail("a direct session uses a proxy");
  return 0;
}
