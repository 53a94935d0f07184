// The process's pool of kept-alive connections: sessions share a connection
// where nothing of trust or login differs, never otherwise; its bounds.

#include "InternetTestSupport.h"

#include "platform_internet/ConnectionPool.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace qx::test;
using qx::inet::PoolSettings;

Route Hello() {
  Route r;
  r.body = "hello";
  return r;
}

class ConnectionPool : public testing::Test {
protected:
  void SetUp() override { Configure({}); }
  void TearDown() override { Configure({}); }
  // Settings for the next requests, with no connection kept from before.
  static void Configure(const PoolSettings& settings) {
    qx::inet::ConfigureConnectionPool(settings);
    qx::inet::CloseIdleConnections();
  }
  // One GET in a session of its own; the body, or "" after a failure.
  static std::string GetInNewSession(const std::string& url) {
    CInternetSession session(L"qx-test", 1, INTERNET_OPEN_TYPE_DIRECT);
    auto ex = Open(session, url);
    if (!ex.file->SendRequest()) return {};
    return ReadAll(*ex.file);
  }

  NoMachineProxy noProxy;
  TrustTestCa trust;
};

TEST_F(ConnectionPool, SessionsOneAfterAnotherShareOneConnection) {
  for (const TlsCert cert : {TlsCert::None, TlsCert::Good}) {
    SCOPED_TRACE(static_cast<int>(cert));
    TestHttpServer server(cert);
    server.AddRoute(Hello());
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(GetInNewSession(server.Url("/")), "hello");
    EXPECT_EQ(server.ConnectionCount(), 1);
  }
}

TEST_F(ConnectionPool, SwitchedOffEachSessionConnectsAnew) {
  PoolSettings off;
  off.on = false;
  Configure(off);
  TestHttpServer server;
  server.AddRoute(Hello());
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(GetInNewSession(server.Url("/")), "hello");
  EXPECT_EQ(server.ConnectionCount(), 3);
}

TEST_F(ConnectionPool, IdleConnectionsBeyondTheirTimeAreNotReused) {
  PoolSettings noIdle;
  noIdle.idle = std::chrono::seconds(0);
  Configure(noIdle);
  TestHttpServer server;
  server.AddRoute(Hello());
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(GetInNewSession(server.Url("/")), "hello");
  EXPECT_EQ(server.ConnectionCount(), 2);
}

// Two requests held open at once in one thread take two connections, where
// the bound of one per server keeps only one of them afterwards.
TEST_F(ConnectionPool, ConnectionsPerServerAreBounded) {
  for (const unsigned perHost : {1u, 6u}) {
    SCOPED_TRACE(perHost);
    PoolSettings settings;
    settings.perHost = perHost;
    Configure(settings);
    TestHttpServer server;
    server.AddRoute(Hello());
    CInternetSession session(L"qx-test", 1, INTERNET_OPEN_TYPE_DIRECT);
    for (int round = 0; round < 2; ++round) {
      auto first = Open(session, server.Url("/"));
      auto second = Open(session, server.Url("/"));
      ASSERT_TRUE(first.file->SendRequest());
      ASSERT_TRUE(second.file->SendRequest());
      EXPECT_EQ(ReadAll(*first.file), "hello");
      EXPECT_EQ(ReadAll(*second.file), "hello");
    }
    EXPECT_EQ(server.ConnectionCount(), perHost == 1 ? 3 : 2);
  }
}

// With one connection per server, a thread that needs one while another
// thread holds it waits for it and then uses that same connection.
TEST_F(ConnectionPool, AThreadWaitsForTheConnectionAnotherHolds) {
  PoolSettings settings;
  settings.perHost = 1;
  Configure(settings);
  TestHttpServer server;
  server.AddRoute(Hello());
  CInternetSession holding(L"qx-test", 1, INTERNET_OPEN_TYPE_DIRECT);
  auto held = Open(holding, server.Url("/"));
  ASSERT_TRUE(held.file->SendRequest());
  std::string waited;
  std::thread other([&] { waited = GetInNewSession(server.Url("/")); });
  EXPECT_EQ(ReadAll(*held.file), "hello");
  held.file->Close();
  other.join();
  EXPECT_EQ(waited, "hello");
  EXPECT_EQ(server.ConnectionCount(), 1);
}

TEST_F(ConnectionPool, IdleConnectionsAreBoundedOverAllServers) {
  PoolSettings settings;
  settings.idleTotal = 1;
  Configure(settings);
  TestHttpServer first, second;
  first.AddRoute(Hello());
  second.AddRoute(Hello());
  EXPECT_EQ(GetInNewSession(first.Url("/")), "hello");
  EXPECT_EQ(GetInNewSession(second.Url("/")), "hello");
  // The first server's connection, the older idle one, went.
  EXPECT_EQ(GetInNewSession(second.Url("/")), "hello");
  EXPECT_EQ(GetInNewSession(first.Url("/")), "hello");
  EXPECT_EQ(second.ConnectionCount(), 1);
  EXPECT_EQ(first.ConnectionCount(), 2);
}

// A connection whose certificate one session accepted never serves a
// session that did not accept it: that one is refused and asked again.
TEST_F(ConnectionPool, ConnectionOfAnAcceptedCertificateStaysWithItsSessions) {
  TestHttpServer server(TlsCert::SelfSigned);
  server.AddRoute(Hello());
  ScriptedPrompts prompts;
  CInternetSession accepting(L"qx-test", 1, INTERNET_OPEN_TYPE_DIRECT);
  {
    auto ex = Open(accepting, server.Url("/"));
    EXPECT_EQ(ThrownCode([&] { ex.file->SendRequest(); }), ERROR_INTERNET_INVALID_CA);
    ASSERT_EQ(ex.file->ErrorDlg(nullptr, ERROR_INTERNET_INVALID_CA), ERROR_SUCCESS);
    ASSERT_TRUE(ex.file->SendRequest());
    EXPECT_EQ(ReadAll(*ex.file), "hello");
  }
  const int afterAccepting = server.ConnectionCount();

  CInternetSession strict(L"qx-test", 1, INTERNET_OPEN_TYPE_DIRECT);
  for (int i = 0; i < 2; ++i) {
    auto ex = Open(strict, server.Url("/"));
    EXPECT_EQ(ThrownCode([&] { ex.file->SendRequest(); }), ERROR_INTERNET_INVALID_CA);
    prompts.accept = false;
    EXPECT_EQ(ex.file->ErrorDlg(nullptr, ERROR_INTERNET_INVALID_CA), ERROR_CANCELLED);
  }
  EXPECT_EQ(prompts.seen.size(), 3u);
  EXPECT_EQ(server.ConnectionCount(), afterAccepting + 2);

  // The accepting session keeps its own connection.
  auto again = Open(accepting, server.Url("/"));
  ASSERT_TRUE(again.file->SendRequest());
  EXPECT_EQ(ReadAll(*again.file), "hello");
  EXPECT_EQ(server.ConnectionCount(), afterAccepting + 2);
}

// And the reverse: a session that accepted a certificate (of another server)
// does not take the connections of sessions that accepted none.
TEST_F(ConnectionPool, SessionWithAnAcceptedCertificateKeepsToItsOwnConnections) {
  TestHttpServer untrusted(TlsCert::SelfSigned);
  TestHttpServer good(TlsCert::Good);
  untrusted.AddRoute(Hello());
  good.AddRoute(Hello());
  ScriptedPrompts prompts;
  CInternetSession accepting(L"qx-test", 1, INTERNET_OPEN_TYPE_DIRECT);
  {
    auto ex = Open(accepting, untrusted.Url("/"));
    ThrownCode([&] { ex.file->SendRequest(); });
    ASSERT_EQ(ex.file->ErrorDlg(nullptr, ERROR_INTERNET_INVALID_CA), ERROR_SUCCESS);
  }
  EXPECT_EQ(GetInNewSession(good.Url("/")), "hello");
  EXPECT_EQ(good.ConnectionCount(), 1);
  for (int i = 0; i < 2; ++i) {
    auto ex = Open(accepting, good.Url("/"));
    ASSERT_TRUE(ex.file->SendRequest());
    EXPECT_EQ(ReadAll(*ex.file), "hello");
  }
  EXPECT_EQ(good.ConnectionCount(), 2);
  EXPECT_EQ(GetInNewSession(good.Url("/")), "hello");
  EXPECT_EQ(good.ConnectionCount(), 2);
}

// NTLM logs in a connection, not a request: the server serves whatever comes
// later on it as that user. Another login, or none, never gets it.
TEST_F(ConnectionPool, NtlmConnectionServesOnlyItsOwnLogin) {
  TestHttpServer server;
  Route me;
  me.path = "/me";
  me.body = "@USER@";
  me.auth = Route::Auth{"NTLM", "ann", "ann's secret", "qx-test", false, {{"bob", "bob's secret"}}};
  server.AddRoute(me);
  const auto login = [&](CInternetSession& session, const std::string& user,
                         const std::string& password) {
    ScriptedPrompts prompts;
    prompts.user = user;
    prompts.password = password;
    auto ex = Open(session, server.Url("/me"));
    EXPECT_TRUE(ex.file->SendRequest());
    EXPECT_EQ(StatusOf(*ex.file), 401u);
    EXPECT_EQ(ex.file->ErrorDlg(nullptr), ERROR_INTERNET_FORCE_RETRY);
    EXPECT_TRUE(ex.file->SendRequest());
    EXPECT_EQ(StatusOf(*ex.file), 200u);
    return ReadAll(*ex.file);
  };
  const auto get = [&](CInternetSession& session) {
    auto ex = Open(session, server.Url("/me"));
    EXPECT_TRUE(ex.file->SendRequest());
    return std::to_string(StatusOf(*ex.file)) + " " + ReadAll(*ex.file);
  };

  CInternetSession ann(L"qx-test", 1, INTERNET_OPEN_TYPE_DIRECT);
  ASSERT_EQ(login(ann, "ann", "ann's secret"), "ann");
  const int annsConnections = server.ConnectionCount();
  EXPECT_EQ(get(ann), "200 ann"); // on the logged-in connection
  EXPECT_EQ(server.ConnectionCount(), annsConnections);

  CInternetSession nobody(L"qx-test", 1, INTERNET_OPEN_TYPE_DIRECT);
  EXPECT_EQ(get(nobody), "401 authentication required\n");
  CInternetSession bob(L"qx-test", 1, INTERNET_OPEN_TYPE_DIRECT);
  EXPECT_EQ(login(bob, "bob", "bob's secret"), "bob");
  EXPECT_EQ(get(bob), "200 bob");
  EXPECT_EQ(get(ann), "200 ann");
}

// A tunnel the proxy opened for one proxy login never carries the requests
// of a session without it.
TEST_F(ConnectionPool, ProxyTunnelServesOnlyItsOwnProxyLogin) {
  TestHttpServer secure(TlsCert::Good);
  Route r;
  r.body = "tunnelled";
  secure.AddRoute(r);
  TestProxy proxy("scout", "s3cret");
  const auto session = [&] {
    return std::make_unique<CInternetSession>(L"qx-test", 1, INTERNET_OPEN_TYPE_PROXY,
                                              Widen(proxy.HostPort()).c_str(), nullptr);
  };
  auto scout = session();
  {
    ScriptedPrompts prompts;
    prompts.user = "scout";
    prompts.password = "s3cret";
    auto ex = Open(*scout, secure.Url("/", "localhost"));
    ASSERT_TRUE(ex.file->SendRequest());
    ASSERT_EQ(ex.file->ErrorDlg(nullptr), ERROR_INTERNET_FORCE_RETRY);
    ASSERT_TRUE(ex.file->SendRequest());
    EXPECT_EQ(ReadAll(*ex.file), "tunnelled");
  }
  {
    auto ex = Open(*scout, secure.Url("/", "localhost"));
    ASSERT_TRUE(ex.file->SendRequest());
    EXPECT_EQ(ReadAll(*ex.file), "tunnelled");
  }
  EXPECT_EQ(secure.ConnectionCount(), 1); // the tunnel is kept
  auto stranger = session();
  auto ex = Open(*stranger, secure.Url("/", "localhost"));
  ASSERT_TRUE(ex.file->SendRequest());
  EXPECT_EQ(StatusOf(*ex.file), 407u);
}

} // namespace
