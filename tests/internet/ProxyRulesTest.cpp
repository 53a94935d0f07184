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

// libcurl percent-decodes a proxy entry's user name and password: a line
// break or NUL counts also when it is written as an escape.
TEST(ProxyRules, CredentialsWithALineBreakAreFound) {
  const struct {
    const char* proxy;
    bool breaks;
  } cases[] = {
      {"ann:secret@proxy:3128", false},
      {"http://ann:s%41cret@proxy:3128", false},
      {"ann:pass%0D%0AX-Injected:%201@proxy:3128", true},
      {"ann%0a:pass@proxy:3128", true},
      {"http://ann:pa%0dss@proxy:3128", true},
      {"https=ann:pa%00ss@proxy:3128", true},
      {"http=web:8080 https=ann:p%0Aw@secure:8443", true},
      {"proxy:3128", false},
      {"proxy%0A:3128", false}, // no user information: nothing of it is a credential
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.proxy);
    EXPECT_EQ(ProxyRules(3, c.proxy, "").CredentialsBreakLine(), c.breaks);
  }
}

} // namespace
