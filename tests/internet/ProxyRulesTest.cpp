#include "platform_internet/ProxyRules.h"

#include <gtest/gtest.h>

namespace {

using qx::inet::ProxyRules;

struct BypassCase {
  const char* bypass;
  const char* host;
  bool bypassed;
};

const BypassCase kBypass[] = {
    {"<local>", "intranet", true},
    {"<local>", "localhost", true},
    {"<local>", "127.0.0.1", true},
    {"<local>", "127.1.2.3", true},
    {"<local>", "::1", true},
    {"<local>", "example.com", false},
    {"<local>", "10.0.0.1", false},
    {"*.example.com", "maps.example.com", true},
    {"*.example.com", "example.com", false},
    {"*.EXAMPLE.com", "Maps.Example.COM", true},
    {"192.168.*", "192.168.4.5", true},
    {"192.168.*", "10.192.168.1", false},
    {"a.com b.com;c.com", "b.com", true},
    {"a.com b.com;c.com", "c.com", true},
    {"a.com b.com;c.com", "d.com", false},
    {"http://maps.example.com:8080", "maps.example.com", true},
    {"", "anything", false},
};

TEST(ProxyRules, BypassListDecidesPerHost) {
  for (const auto& c : kBypass) {
    SCOPED_TRACE(testing::Message() << c.bypass << " / " << c.host);
    const ProxyRules rules(3, "proxy.example.com:3128", c.bypass);
    EXPECT_EQ(rules.Bypassed(c.host), c.bypassed);
    EXPECT_EQ(rules.ProxyFor("http", c.host),
              c.bypassed ? std::string() : std::string("http://proxy.example.com:3128"));
  }
}

TEST(ProxyRules, AccessTypesChooseEnvironmentDirectOrNamedProxy) {
  EXPECT_EQ(ProxyRules(0, "", "").ProxyFor("http", "example.com"), std::nullopt);
  EXPECT_EQ(ProxyRules(1, "", "").ProxyFor("http", "example.com"), std::string());
  const ProxyRules perScheme(3, "http=web:8080 https=secure:8443", "");
  EXPECT_EQ(perScheme.ProxyFor("http", "example.com"), "http://web:8080");
  EXPECT_EQ(perScheme.ProxyFor("https", "example.com"), "http://secure:8443");
  const ProxyRules httpOnly(3, "http=web:8080", "");
  EXPECT_EQ(httpOnly.ProxyFor("https", "example.com"), std::string());
}

} // namespace
