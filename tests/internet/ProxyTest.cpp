// Proxies: the real proxy (tinyproxy) with authentication, the bypass list,
// the environment's proxy for the preconfigured access type only.

#include "InternetTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace qx::test;

class Proxy : public testing::Test {
protected:
  Proxy() {
    Route r;
    r.body = "through";
    server.AddRoute(r);
  }
  NoMachineProxy noProxy;
  TestHttpServer server;
};

TEST_F(Proxy, NamedProxyAsksForCredentialsThen407IsAnswered) {
  TestProxy proxy("scout", "s3cret");
  CInternetSession session(L"qx-test", 1, INTERNET_OPEN_TYPE_PROXY, Widen(proxy.HostPort()).c_str(),
                           nullptr);
  ScriptedPrompts prompts;
  prompts.user = "scout";
  prompts.password = "s3cret";
  auto ex = Open(session, server.Url("/", "localhost"));
  ASSERT_TRUE(ex.file->SendRequest());
  ASSERT_EQ(StatusOf(*ex.file), 407u);
  std::wstring challenge;
  EXPECT_TRUE(ex.file->QueryInfo(HTTP_QUERY_PROXY_AUTHENTICATE, challenge));
  ASSERT_EQ(ex.file->ErrorDlg(nullptr), ERROR_INTERNET_FORCE_RETRY);
  ASSERT_EQ(prompts.seen.size(), 1u);
  EXPECT_TRUE(prompts.seen[0].isProxy);
  EXPECT_EQ(prompts.seen[0].server, "127.0.0.1");
  EXPECT_EQ(prompts.seen[0].port, static_cast<unsigned>(proxy.Port()));
  ASSERT_TRUE(ex.file->SendRequest());
  EXPECT_EQ(StatusOf(*ex.file), 200u);
  EXPECT_EQ(ReadAll(*ex.file), "through");
  EXPECT_GE(proxy.RequestsFor("localhost"), 1);
  EXPECT_EQ(proxy.Log().find("s3cret"), std::string::npos);
}

TEST_F(Proxy, HttpsTunnelThroughTheProxyAsksForCredentials) {
  TrustTestCa trust;
  TestHttpServer secure(TlsCert::Good);
  Route r;
  r.body = "tunnelled";
  secure.AddRoute(r);
  TestProxy proxy("scout", "s3cret");
  CInternetSession session(L"qx-test", 1, INTERNET_OPEN_TYPE_PROXY, Widen(proxy.HostPort()).c_str(),
                           nullptr);
  ScriptedPrompts prompts;
  prompts.user = "scout";
  prompts.password = "s3cret";
  auto ex = Open(session, secure.Url("/", "localhost"));
  ASSERT_TRUE(ex.file->SendRequest());
  ASSERT_EQ(StatusOf(*ex.file), 407u);
  ASSERT_EQ(ex.file->ErrorDlg(nullptr), ERROR_INTERNET_FORCE_RETRY);
  ASSERT_TRUE(ex.file->SendRequest());
  EXPECT_EQ(StatusOf(*ex.file), 200u);
  EXPECT_EQ(ReadAll(*ex.file), "tunnelled");
  EXPECT_GE(proxy.RequestsFor("localhost"), 1);
}

// Which hosts go through the proxy for a bypass list: a listed host and, with
// "<local>", dotless names and loopback addresses go direct.
TEST_F(Proxy, BypassListSendsListedHostsDirect) {
  const struct {
    const wchar_t* bypass;
    int viaProxyNumeric;   // requests for 127.0.0.1 the proxy saw
    int viaProxyLocalhost; // requests for localhost the proxy saw
  } cases[] = {
      {L"127.0.0.1", 0, 1},
      {L"<local>", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bypass[0] == L'<' ? "<local>" : "listed host");
    TestProxy proxy;
    CInternetSession session(L"qx-test", 1, INTERNET_OPEN_TYPE_PROXY,
                             Widen(proxy.HostPort()).c_str(), c.bypass);
    for (const char* host : {"127.0.0.1", "localhost"}) {
      auto ex = Open(session, server.Url("/", host));
      ASSERT_TRUE(ex.file->SendRequest());
      EXPECT_EQ(ReadAll(*ex.file), "through");
    }
    EXPECT_EQ(proxy.RequestsFor("127.0.0.1"), c.viaProxyNumeric);
    EXPECT_EQ(proxy.RequestsFor("localhost"), c.viaProxyLocalhost);
  }
}

TEST_F(Proxy, ProxyOptionSwitchesTheSessionsRoute) {
  TestProxy proxy;
  CInternetSession session(L"qx-test", 1, INTERNET_OPEN_TYPE_DIRECT);
  const std::string text = proxy.HostPort();
  INTERNET_PROXY_INFO info{INTERNET_OPEN_TYPE_PROXY, text.c_str(), ""};
  static_assert(sizeof info == 24);
  ASSERT_TRUE(session.SetOption(INTERNET_OPTION_PROXY, &info, sizeof info));
  {
    auto ex = Open(session, server.Url("/", "localhost"));
    ex.file->SendRequest();
  }
  EXPECT_EQ(proxy.RequestsFor("localhost"), 1);
  info = {INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr};
  ASSERT_TRUE(session.SetOption(INTERNET_OPTION_PROXY, &info, sizeof info));
  {
    auto ex = Open(session, server.Url("/", "localhost"));
    ex.file->SendRequest();
  }
  EXPECT_EQ(proxy.RequestsFor("localhost"), 1);
  info = {2, nullptr, nullptr};
  EXPECT_FALSE(session.SetOption(INTERNET_OPTION_PROXY, &info, sizeof info));
}

TEST_F(Proxy, EnvironmentProxyServesPreconfiguredSessionsOnly) {
  TestProxy proxy;
  ScopedEnv viaEnvironment("http_proxy", "http://" + proxy.HostPort());
  {
    CInternetSession direct(L"qx-test", 1, INTERNET_OPEN_TYPE_DIRECT);
    auto ex = Open(direct, server.Url("/", "localhost"));
    ASSERT_TRUE(ex.file->SendRequest());
    EXPECT_EQ(ReadAll(*ex.file), "through");
  }
  EXPECT_EQ(proxy.RequestsFor("localhost"), 0);
  {
    CInternetSession preconfigured(L"qx-test");
    auto ex = Open(preconfigured, server.Url("/", "localhost"));
    ASSERT_TRUE(ex.file->SendRequest());
    EXPECT_EQ(ReadAll(*ex.file), "through");
  }
  EXPECT_EQ(proxy.RequestsFor("localhost"), 1);
}

} // namespace
