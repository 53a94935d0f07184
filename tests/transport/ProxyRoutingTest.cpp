// Proxy settings as the network sees them: a real proxy with and without
// authentication, the bypass list, and the environment's proxy.

#include "TestServers.h"
#include "TransportTestSupport.h"

#include <quorvex/xmldoc/QXXmlDocument.h>

#include <gtest/gtest.h>

#include <optional>

using namespace qx::test;

namespace {

// The single route the suite's shared server answers: a short XML document on /svc.
Route XmlRoute() {
  Route route;
  route.path = "/svc";
  route.headers = {{"Content-Type", "text/xml"}};
  route.body = "<ok/>";
  return route;
}

// One server serves the whole suite, and its log is cleared before each test so request counts
// belong to that test alone.
class ProxyRoutingTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    server = std::make_unique<TestHttpServer>();
    server->SetRoutes({XmlRoute()});
  }
  static void TearDownTestSuite() { server.reset(); }
  void SetUp() override {
    ClearReports();
    server->ClearLog();
  }
  void TearDown() override { ClearReports(); }

  // A channel to the test server under `host`, over a session of its own.
  static WebCommunicatePtr Open(const std::string& host) {
    return WebCommunicatePtr(
        WebCommunicate::Create(server->WUrl("/svc", host).c_str(), nullptr, true));
  }
  // The settings object belongs to the channel, so SetProxy on it changes only that channel's
  // routing.
  static WebProxySettings* Proxy(WebCommunicate& web) {
    WebProxySettings* proxy = nullptr;
    web.GetProxySettings(proxy);
    return proxy;
  }

  static inline std::unique_ptr<TestHttpServer> server;
  ScriptedUser user;
  // The environment's proxy settings stay out of these tests.
  ScopedEnv noHttpProxy{"http_proxy", std::nullopt};
  // Both spellings of the no-proxy variable are cleared.
  ScopedEnv noNoProxy{"no_proxy", std::nullopt};
  ScopedEnv noUpperNoProxy{"NO_PROXY", std::nullopt};
};

// The proxy asks for Basic credentials and the user gives them. The single question is flagged as
// coming from a proxy, and the request reaching the server carries no Proxy-Authorization, so the
// credentials stop at the proxy.
TEST_F(ProxyRoutingTest, AuthenticatingProxyGetsTheUsersCredentials) {
  TestProxy proxy("proxyuser", "proxy-pass");
  auto web = Open("127.0.0.1");
  ASSERT_TRUE(web);
  ASSERT_TRUE(Proxy(*web)->SetProxy(WebProxySettings::AccessProxy, L"127.0.0.1",
                                    static_cast<unsigned short>(proxy.Port()), false, nullptr));
  user.giveCredentials = true;
  user.userName = "proxyuser";
  user.password = "proxy-pass";
  QXXmlDocument* document = nullptr;
  WebCommunicate::eRequestStatus status = WebCommunicate::RequestFailed;
  ASSERT_TRUE(web->GetDocument(L"?via=proxy", document, nullptr, &status));
  delete document;
  EXPECT_EQ(WebCommunicate::RequestSucceeded, status);
  ASSERT_EQ(1u, user.questions.size());
  EXPECT_TRUE(user.questions[0].proxy);
  EXPECT_EQ("Basic", user.questions[0].scheme);
  EXPECT_GE(proxy.RequestsFor("127.0.0.1"), 1);
  ASSERT_EQ(1u, server->Requests().size());
  EXPECT_FALSE(server->Requests()[0].Header("Proxy-Authorization"));
}

// Here the user gives no credentials. The exchange ends as canceled with report 11, and the server
// behind the proxy is never reached.
TEST_F(ProxyRoutingTest, AuthenticatingProxyDismissed) {
  TestProxy proxy("proxyuser", "proxy-pass");
  auto web = Open("127.0.0.1");
  ASSERT_TRUE(web);
  ASSERT_TRUE(Proxy(*web)->SetProxy(WebProxySettings::AccessProxy, L"127.0.0.1",
                                    static_cast<unsigned short>(proxy.Port()), false, nullptr));
  WebCommunicate::eRequestStatus status = WebCommunicate::RequestFailed;
  EXPECT_FALSE(web->GetToFile(L"", nullptr, nullptr, &status));
  EXPECT_EQ(WebCommunicate::RequestCanceled, status);
  const auto reports = Reports();
  ASSERT_EQ(1u, reports.size());
  EXPECT_EQ(11, reports[0].code);
  EXPECT_TRUE(server->Requests().empty());
}

// The scripted server can play a proxy that asks for Digest credentials.
TEST_F(ProxyRoutingTest, DigestProxyCredentials) {
  // The scripted server asks for Digest as a proxy with a password that holds a colon. Because
  // service.invalid cannot resolve, success shows the client sent the absolute URL to the proxy,
  // as the last target confirms.
  TestHttpServer digestProxy;
  Route route = XmlRoute();
  route.auth = Route::Auth{"Digest", "carol", "pa:ss", "proxy-realm", true};
  digestProxy.SetRoutes({route});
  WebCommunicatePtr web(WebCommunicate::Create(L"http://service.invalid/svc", nullptr, true));
  ASSERT_TRUE(web);
  ASSERT_TRUE(Proxy(*web)->SetProxy(WebProxySettings::AccessProxy, L"127.0.0.1",
                                    static_cast<unsigned short>(digestProxy.Port()), false,
                                    nullptr));
  user.giveCredentials = true;
  user.userName = "carol";
  user.password = "pa:ss";
  WebCommunicate::eRequestStatus status = WebCommunicate::RequestFailed;
  ASSERT_TRUE(web->GetToFile(L"?q=1", nullptr, nullptr, &status));
  EXPECT_EQ(WebCommunicate::RequestSucceeded, status);
  ASSERT_EQ(1u, user.questions.size());
  EXPECT_EQ("Digest", user.questions[0].scheme);
  EXPECT_TRUE(user.questions[0].proxy);
  const auto requests = digestProxy.Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ("http://service.invalid/svc?q=1", requests.back().target);
}

// --- bypass list ------------------------------------------------------------------

struct Probe {
  const char* host;
  bool viaProxy;
};

struct BypassCase {
  const char* name;
  bool bypassLocal;
  const wchar_t* bypassList;
  Probe probes[2];
};

class Bypass : public ProxyRoutingTest, public ::testing::WithParamInterface<BypassCase> {};

// Hosts under .invalid cannot resolve, so their fetch fails whether sent direct or through the
// proxy. Only the proxy's count tells the two apart, and the short timeouts keep those failures
// brief.
TEST_P(Bypass, DecidesPerHost) {
  const auto& c = GetParam();
  TestProxy proxy;
  for (const auto& probe : c.probes) {
    SCOPED_TRACE(probe.host);
    server->ClearLog();
    auto web = Open(probe.host);
    ASSERT_TRUE(web);
    ASSERT_TRUE(web->SetTimeouts({5, 5, 5}));
    ASSERT_TRUE(Proxy(*web)->SetProxy(WebProxySettings::AccessProxy, L"127.0.0.1",
                                      static_cast<unsigned short>(proxy.Port()), c.bypassLocal,
                                      c.bypassList));
    const bool resolvable = std::string(probe.host).find(".invalid") == std::string::npos;
    EXPECT_EQ(resolvable, web->GetToFile(L"", nullptr, nullptr, nullptr));
    EXPECT_EQ(probe.viaProxy ? 1 : 0, proxy.RequestsFor(probe.host));
    if (resolvable) {
      EXPECT_EQ(1u, server->Requests().size());
    }
  }
}

// A null list bypasses nothing. Entries are separated by ';', and a trailing ';' is allowed.
// "*.invalid" matches by suffix. bypassLocal sends a dotless name like "vm" and the loopback
// address direct, with or without an empty list.
INSTANTIATE_TEST_SUITE_P(
    Lists, Bypass,
    ::testing::Values(
        BypassCase{"NoList", false, nullptr, {{"127.0.0.1", true}, {"localhost", true}}},
        BypassCase{"NamedHost", false, L"localhost", {{"localhost", false}, {"127.0.0.1", true}}},
        BypassCase{"SecondEntry",
                   false,
                   L"other.example;127.0.0.1;",
                   {{"127.0.0.1", false}, {"localhost", true}}},
        BypassCase{"Pattern", false, L"*.invalid", {{"qx.invalid", false}, {"vm", true}}},
        BypassCase{"LocalNames", true, nullptr, {{"vm", false}, {"qx.invalid", true}}},
        BypassCase{"LocalLoopback", true, L"", {{"127.0.0.1", false}, {"qx.invalid", true}}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- the environment's proxy ------------------------------------------------------------

struct EnvironmentCase {
  const char* name;
  WebProxySettings::eAccessType access;
  bool viaProxy;
};

class EnvironmentProxy : public ProxyRoutingTest,
                         public ::testing::WithParamInterface<EnvironmentCase> {};

// http_proxy counts only for the preconfigured access type. Direct ignores it, and the undeclared
// value 2 behaves as preconfigured.
TEST_P(EnvironmentProxy, CountsOnlyForPreconfigured) {
  const auto& c = GetParam();
  TestProxy proxy;
  ScopedEnv httpProxy("http_proxy", "http://" + proxy.HostPort());
  auto web = Open("127.0.0.1");
  ASSERT_TRUE(web);
  ASSERT_TRUE(Proxy(*web)->SetProxy(c.access, nullptr, 0, false, nullptr));
  EXPECT_TRUE(web->GetToFile(L"", nullptr, nullptr, nullptr));
  EXPECT_EQ(c.viaProxy ? 1 : 0, proxy.RequestsFor("127.0.0.1"));
  EXPECT_EQ(1u, server->Requests().size());
}

INSTANTIATE_TEST_SUITE_P(
    AccessTypes, EnvironmentProxy,
    ::testing::Values(EnvironmentCase{"Preconfigured", WebProxySettings::AccessPreconfig, true},
                      EnvironmentCase{"Direct", WebProxySettings::AccessDirect, false},
                      EnvironmentCase{"UnknownIsPreconfigured",
                                      static_cast<WebProxySettings::eAccessType>(2), true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
