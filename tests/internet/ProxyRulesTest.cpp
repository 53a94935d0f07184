#include "platform_internet/ProxyRules.h"

#include "servers/TestServers.h"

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

// A login in a proxy's entry is one given explicitly (it wins over the
// user's Kerberos ticket); the environment's proxy is the one libcurl reads.
TEST(ProxyRules, LoginsInEntriesAndTheEnvironmentsProxy) {
  using qx::inet::ProxyEntryHasLogin;
  EXPECT_TRUE(ProxyEntryHasLogin("ann:secret@proxy:3128"));
  EXPECT_TRUE(ProxyEntryHasLogin("http://ann@proxy:3128"));
  EXPECT_FALSE(ProxyEntryHasLogin("http://proxy:3128"));
  EXPECT_FALSE(ProxyEntryHasLogin("proxy:3128"));
  EXPECT_FALSE(ProxyEntryHasLogin(""));

  const struct {
    const char* http;
    const char* httpUpper;
    const char* https;
    const char* httpsUpper;
    const char* all;
    const char* allUpper;
    const char* forHttp;
    const char* forHttps;
  } cases[] = {
      {"h:1", nullptr, "s:2", nullptr, "a:3", nullptr, "h:1", "s:2"},
      {nullptr, "H:1", nullptr, "S:2", nullptr, nullptr, "", "S:2"},
      {nullptr, nullptr, nullptr, nullptr, "a:3", "A:4", "a:3", "a:3"},
      {"", nullptr, nullptr, nullptr, nullptr, "A:4", "A:4", "A:4"},
      {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "", ""},
  };
  const auto value = [](const char* text) {
    return text ? std::optional<std::string>(text) : std::nullopt;
  };
  for (const auto& c : cases) {
    const qx::test::ScopedEnv http("http_proxy", value(c.http));
    const qx::test::ScopedEnv httpUpper("HTTP_PROXY", value(c.httpUpper));
    const qx::test::ScopedEnv https("https_proxy", value(c.https));
    const qx::test::ScopedEnv httpsUpper("HTTPS_PROXY", value(c.httpsUpper));
    const qx::test::ScopedEnv all("all_proxy", value(c.all));
    const qx::test::ScopedEnv allUpper("ALL_PROXY", value(c.allUpper));
    EXPECT_EQ(qx::inet::EnvironmentProxy("http"), c.forHttp);
    EXPECT_EQ(qx::inet::EnvironmentProxy("https"), c.forHttps);
  }
}

} // namespace
