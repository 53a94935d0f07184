// Negotiate with the user's Kerberos ticket against Apache with
// mod_auth_gssapi in a realm of the test's own: as the server, and as a
// forward proxy in front of the test server.

#include "InternetTestSupport.h"
#include "TraceRecorder.h"

#include "servers/KerberosRealm.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace qx::test;

std::size_t CountStatus(const std::vector<std::string>& requests, const std::string& status) {
  return static_cast<std::size_t>(
      std::count_if(requests.begin(), requests.end(), [&](const auto& r) {
        return r.size() > status.size() &&
               r.compare(r.size() - status.size(), status.size(), status) == 0;
      }));
}

// Without a usable ticket: the 401 or 407 goes to the prompt, which asks
// for Basic in `realm` (the proxy's login for a 407); the realm's password
// then passes.
void ExpectBasicAskedThenPassed(CInternetSession& session, const std::string& url, DWORD status,
                                const std::string& realm, const std::string& body) {
  ScriptedPrompts prompts;
  prompts.user = KerberosRealm::kUser;
  prompts.password = KerberosRealm::kPassword;
  auto ex = Open(session, url);
  ASSERT_TRUE(ex.file->SendRequest());
  ASSERT_EQ(StatusOf(*ex.file), status);
  EXPECT_EQ(ex.file->ErrorDlg(nullptr), DWORD{ERROR_INTERNET_FORCE_RETRY});
  ASSERT_EQ(prompts.seen.size(), 1u);
  EXPECT_EQ(prompts.seen[0].isProxy, status == 407);
  EXPECT_EQ(prompts.seen[0].server, "localhost");
  EXPECT_EQ(prompts.seen[0].scheme, "Basic");
  EXPECT_EQ(prompts.seen[0].realm, realm);
  ASSERT_TRUE(ex.file->SendRequest());
  EXPECT_EQ(StatusOf(*ex.file), 200u);
  EXPECT_EQ(ReadAll(*ex.file), body);
}

class Kerberos : public testing::Test {
protected:
  static KerberosRealm& Realm() {
    static KerberosRealm realm;
    return realm;
  }
  void SetUp() override { Realm().Kdestroy(); }
  NoMachineProxy noProxy;
  CInternetSession session{L"qx-test", 1, INTERNET_OPEN_TYPE_DIRECT};
};

TEST_F(Kerberos, WithATicketThePageComesWithoutAPrompt) {
  Realm().Kinit();
  ScriptedPrompts prompts;
  prompts.accept = false;
  TraceRecorder trace;
  const std::size_t before = Realm().Requests().size();
  auto ex = Open(session, Realm().Url());
  ASSERT_TRUE(ex.file->SendRequest());
  EXPECT_EQ(StatusOf(*ex.file), 200u);
  EXPECT_EQ(ReadAll(*ex.file), "kerberos page\n");
  EXPECT_TRUE(prompts.seen.empty());
  // The challenge, then the answer with the ticket.
  const auto requests = Realm().Requests(before + 2);
  EXPECT_EQ(requests.size(), before + 2);
  // The trace says Negotiate answered and holds no token of either side.
  bool negotiateShown = false;
  for (const auto& e : trace.events) {
    const std::string text = e.AllText();
    if (text.find("Authorization: Negotiate ***") != std::string::npos) negotiateShown = true;
    EXPECT_EQ(text.find("Negotiate YII"), std::string::npos) << text;
    EXPECT_EQ(text.find("Negotiate oY"), std::string::npos) << text;
  }
  EXPECT_TRUE(negotiateShown);
}

TEST_F(Kerberos, WithoutATicketBasicIsAskedAsBefore) {
  ExpectBasicAskedThenPassed(session, Realm().Url(), 401, "QX Kerberos", "kerberos page\n");
}

TEST_F(Kerberos, CredentialsGivenExplicitlyWinOverTheTicket) {
  Realm().Kinit();
  // The connection's own user and password: Basic, though a ticket is there.
  const std::size_t before = Realm().Requests().size();
  std::unique_ptr<CHttpConnection> connection(session.GetHttpConnection(
      L"localhost", INTERNET_FLAG_EXISTING_CONNECT, static_cast<INTERNET_PORT>(Realm().Port()),
      L"alice", L"not-the-password"));
  ASSERT_NE(connection, nullptr);
  std::unique_ptr<CHttpFile> file(connection->OpenRequest(L"GET", L"/secure/page.txt"));
  ASSERT_TRUE(file->SendRequest());
  // A wrong password is refused, though the ticket would have passed: it
  // was never used.
  EXPECT_EQ(StatusOf(*file), 401u);
  const auto requests = Realm().Requests(before + 2);
  ASSERT_EQ(requests.size(), before + 2);
  EXPECT_EQ(
      CountStatus({requests.begin() + static_cast<std::ptrdiff_t>(before), requests.end()}, " 401"),
      2u);
}

class KerberosStaleKey : public testing::Test {
protected:
  KerberosRealm realm{true};
  NoMachineProxy noProxy;
  CInternetSession session{L"qx-test", 1, INTERNET_OPEN_TYPE_DIRECT};
};

TEST_F(KerberosStaleKey, ARefusedTicketIsNotSentAgainAndThePromptFollows) {
  realm.Kinit();
  ScriptedPrompts prompts;
  prompts.accept = false;
  auto ex = Open(session, realm.Url());
  ASSERT_TRUE(ex.file->SendRequest());
  EXPECT_EQ(StatusOf(*ex.file), 401u);
  // The challenge and one answer with the ticket: no loop.
  const auto requests = realm.Requests(2);
  EXPECT_EQ(requests.size(), 2u);
  EXPECT_EQ(CountStatus(requests, " 401"), requests.size());
  EXPECT_EQ(ex.file->ErrorDlg(nullptr, ERROR_INTERNET_INCORRECT_PASSWORD), DWORD{ERROR_SUCCESS});
  ASSERT_EQ(prompts.seen.size(), 1u);
  EXPECT_EQ(prompts.seen[0].scheme, "Basic");
}

// Apache as a forward proxy guarded by Negotiate and Basic, in front of the
// test server (plain and over TLS, through a CONNECT tunnel).
class KerberosProxy : public testing::Test {
protected:
  static KerberosRealm& Realm() {
    static KerberosRealm realm(false, KerberosRealm::Role::ForwardProxy);
    return realm;
  }
  KerberosProxy() {
    Route r;
    r.body = "through";
    plain.AddRoute(r);
    secure.AddRoute(r);
  }
  void SetUp() override { Realm().Kdestroy(); }
  NoMachineProxy noProxy;
  TrustTestCa trust;
  TestHttpServer plain;
  TestHttpServer secure{TlsCert::Good};
  CInternetSession session{L"qx-test", 1, INTERNET_OPEN_TYPE_PROXY,
                           Widen(Realm().ProxyHostPort()).c_str(), nullptr};
};

// Through the proxy the session names and through the environment's (which
// libcurl takes itself), to a plain server and through a tunnel.
TEST_F(KerberosProxy, WithATicketTheProxyPassesWithoutAPrompt) {
  Realm().Kinit();
  const std::string proxyUrl = "http://" + Realm().ProxyHostPort();
  const ScopedEnv httpProxy("http_proxy", proxyUrl);
  const ScopedEnv httpsProxy("https_proxy", proxyUrl);
  CInternetSession preconfigured(L"qx-test", 1, INTERNET_OPEN_TYPE_PRECONFIG);
  for (CInternetSession* via : {&session, &preconfigured}) {
    for (TestHttpServer* server : {&plain, &secure}) {
      SCOPED_TRACE(server->Url() + (via == &session ? " named proxy" : " environment's proxy"));
      server->ClearLog();
      ScriptedPrompts prompts;
      prompts.accept = false;
      TraceRecorder trace;
      auto ex = Open(*via, server->Url("/", "localhost"));
      ASSERT_TRUE(ex.file->SendRequest());
      EXPECT_EQ(StatusOf(*ex.file), 200u);
      EXPECT_EQ(ReadAll(*ex.file), "through");
      EXPECT_TRUE(prompts.seen.empty());
      ASSERT_EQ(server->Requests().size(), 1u);
      // The proxy's login is its own: nothing of it reaches the server.
      EXPECT_FALSE(server->Requests()[0].Header("Proxy-Authorization"));
      // The trace says Negotiate answered the proxy and holds no token of
      // either side.
      const std::string text = trace.AllText();
      EXPECT_NE(text.find("Proxy-Authorization: Negotiate ***"), std::string::npos) << text;
      EXPECT_EQ(text.find("Negotiate YII"), std::string::npos) << text;
      EXPECT_EQ(text.find("Negotiate oY"), std::string::npos) << text;
    }
  }
}

TEST_F(KerberosProxy, ATunnelTheTicketOpenedServesOnlyThatTicketCache) {
  Realm().Kinit();
  ScriptedPrompts prompts;
  prompts.accept = false;
  for (int i = 0; i < 2; ++i) {
    auto ex = Open(session, secure.Url("/", "localhost"));
    ASSERT_TRUE(ex.file->SendRequest());
    EXPECT_EQ(StatusOf(*ex.file), 200u);
    EXPECT_EQ(ReadAll(*ex.file), "through");
  }
  EXPECT_EQ(secure.ConnectionCount(), 1); // the tunnel is kept
  // Another cache, without a ticket: alice's tunnel is not lent to it.
  const TempDir other;
  const ScopedEnv cache("KRB5CCNAME", "FILE:" + other.File("ccache"));
  CInternetSession stranger(L"qx-test", 1, INTERNET_OPEN_TYPE_PROXY,
                            Widen(Realm().ProxyHostPort()).c_str(), nullptr);
  auto ex = Open(stranger, secure.Url("/", "localhost"));
  ASSERT_TRUE(ex.file->SendRequest());
  EXPECT_EQ(StatusOf(*ex.file), 407u);
  EXPECT_EQ(secure.ConnectionCount(), 1);
}

TEST_F(KerberosProxy, WithoutATicketTheProxyAsksForBasicAsBefore) {
  for (TestHttpServer* server : {&plain, &secure}) {
    SCOPED_TRACE(server->Url());
    CInternetSession fresh(L"qx-test", 1, INTERNET_OPEN_TYPE_PROXY,
                           Widen(Realm().ProxyHostPort()).c_str(), nullptr);
    ExpectBasicAskedThenPassed(fresh, server->Url("/", "localhost"), 407, "QX Kerberos proxy",
                               "through");
  }
}

// A login for the proxy, with a wrong password, goes to it though a ticket
// is there: the user's answer kept for the session, and a login in the
// proxy's URL, named or the environment's.
TEST_F(KerberosProxy, ProxyCredentialsGivenExplicitlyWinOverTheTicket) {
  {
    ScriptedPrompts prompts;
    prompts.user = KerberosRealm::kUser;
    prompts.password = "not-the-password";
    auto ex = Open(session, plain.Url("/", "localhost"));
    ASSERT_TRUE(ex.file->SendRequest());
    ASSERT_EQ(StatusOf(*ex.file), 407u);
    ASSERT_EQ(ex.file->ErrorDlg(nullptr), DWORD{ERROR_INTERNET_FORCE_RETRY});
  }
  Realm().Kinit();
  const std::string inUrl =
      std::string(KerberosRealm::kUser) + ":not-the-password@" + Realm().ProxyHostPort();
  CInternetSession named(L"qx-test", 1, INTERNET_OPEN_TYPE_PROXY, Widen(inUrl).c_str(), nullptr);
  const ScopedEnv httpProxy("http_proxy", inUrl);
  CInternetSession preconfigured(L"qx-test", 1, INTERNET_OPEN_TYPE_PRECONFIG);
  for (CInternetSession* via : {&session, &named, &preconfigured}) {
    SCOPED_TRACE(via == &session ? "answered" : via == &named ? "named" : "environment's");
    ScriptedPrompts prompts;
    prompts.accept = false;
    auto ex = Open(*via, plain.Url("/", "localhost"));
    ASSERT_TRUE(ex.file->SendRequest());
    EXPECT_EQ(StatusOf(*ex.file), 407u);
  }
  EXPECT_TRUE(plain.Requests().empty());
}

TEST(KerberosProxyStaleKey, ARefusedTicketIsNotSentAgainAndThePromptFollows) {
  KerberosRealm realm(true, KerberosRealm::Role::ForwardProxy);
  NoMachineProxy noProxy;
  TrustTestCa trust;
  TestHttpServer plain;
  TestHttpServer secure(TlsCert::Good);
  realm.Kinit();
  for (TestHttpServer* server : {&plain, &secure}) {
    SCOPED_TRACE(server->Url());
    CInternetSession session(L"qx-test", 1, INTERNET_OPEN_TYPE_PROXY,
                             Widen(realm.ProxyHostPort()).c_str(), nullptr);
    ScriptedPrompts prompts;
    prompts.accept = false;
    const std::size_t before = realm.Requests().size();
    auto ex = Open(session, server->Url("/", "localhost"));
    ASSERT_TRUE(ex.file->SendRequest());
    EXPECT_EQ(StatusOf(*ex.file), 407u);
    // The challenge and one answer with the ticket: no loop.
    const auto all = realm.Requests(before + 2);
    const std::vector<std::string> requests(all.begin() + static_cast<std::ptrdiff_t>(before),
                                            all.end());
    EXPECT_EQ(requests.size(), 2u);
    EXPECT_EQ(CountStatus(requests, " 407"), requests.size());
    EXPECT_TRUE(server->Requests().empty());
    EXPECT_EQ(ex.file->ErrorDlg(nullptr), DWORD{ERROR_SUCCESS});
    ASSERT_EQ(prompts.seen.size(), 1u);
    EXPECT_TRUE(prompts.seen[0].isProxy);
    EXPECT_EQ(prompts.seen[0].scheme, "Basic");
  }
}

} // namespace
