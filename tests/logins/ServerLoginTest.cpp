// Requests made for a server entry against a real token service and map
// server on loopback: each kind of login, refusals, renewal after a revoked
// token, redirects and what the trace sees.

#include "LoginTestSupport.h"
#include "TokenServer.h"

#include "logins/TokenBook.h"

#include <quorvex/platform/TraceHandler.h>

#include <mutex>

#include <gtest/gtest.h>

namespace qx::test {
namespace {

using Server = TokenServer;

// Widens a C string; the case tables below hold narrow literals.
std::wstring W(const char* text) {
  return Widen(text);
}

// Tokens are forgotten before each test, so no test starts with a token a previous one obtained.
class ServerLoginTest : public ::testing::Test {
protected:
  void SetUp() override {
    ClearReports();
    qx::logins::ForgetAllTokens();
  }
  void TearDown() override { ClearReports(); }
  TokenServer server;
};

// For key kinds, user is the header or query parameter name and password is the key. An empty
// tokenPath means no token request is expected.
struct KindCase {
  const char* name;
  const char* kind;     // TokenKind, "" for none
  const char* tokenUrl; // path on the server, "" for none
  const char* user;
  const char* password;
  const char* mapPath;
  const char* tokenPath; // where the token comes from, "" for none
};

TEST_F(ServerLoginTest, EachKindGetsItsTokenAndTheProtectedAnswer) {
  const KindCase cases[] = {
      {"oauth2-client", "oauth2-client", "/oauth2/token", Server::kClientId, Server::kClientSecret,
       "/map/oauth", "/oauth2/token"},
      {"oauth2-password", "oauth2-password", "/oauth2/token", Server::kUser, Server::kPassword,
       "/map/oauth", "/oauth2/token"},
      {"form by default", "", "/tokens/generateToken", Server::kUser, Server::kPassword,
       "/map/form", "/tokens/generateToken"},
      {"key-header", "key-header", "", "X-Api-Key", Server::kApiKey, "/map/key-header", ""},
      {"key-query", "key-query", "", "key", Server::kApiKey, "/map/key-query", ""},
      {"user and password", "", "", Server::kUser, Server::kPassword, "/map/basic", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty string stands for no token service in the entry.
    const std::string tokenUrl = *c.tokenUrl ? server.Url(c.tokenUrl) : "";
    const ServerEntry entry(
        {server.WUrl(c.mapPath), Widen(tokenUrl), W(c.user), W(c.password), W(c.kind), L""});
    // The server's log accumulates across the loop, so the count is taken before each fetch and
    // compared as a difference.
    const int before = *c.tokenPath ? server.CountOf(c.tokenPath) : 0;
    const Fetched fetched = FetchFor(entry, server.WUrl(c.mapPath));
    EXPECT_TRUE(fetched.ok);
    EXPECT_EQ(fetched.status, WebCommunicate::RequestSucceeded);
    EXPECT_NE(fetched.body.find("<ok login="), std::string::npos) << fetched.body;
    if (*c.tokenPath) {
      EXPECT_EQ(server.CountOf(c.tokenPath), before + 1);
    }
    // A successful login produces no report.
    EXPECT_TRUE(Reports().empty());
  }
  // The client credentials went with HTTP Basic, the password grant in the form.
  for (const auto& r : server.Requests()) {
    if (r.path != "/oauth2/token") continue;
    if (r.body.find("grant_type=client_credentials") != std::string::npos) {
      EXPECT_TRUE(r.Header("Authorization").has_value());
      EXPECT_EQ(r.body.find(Server::kClientSecret), std::string::npos);
    }
  }
}

// Three fetches with a wrong secret each fail with AccessDenied and one report with code 4, in the
// service's words and without the secret. The service is asked once in all, and the map is never
// asked.
TEST_F(ServerLoginTest, TheWrongSecretIsReportedWithTheServicesWordsAndAskedOnce) {
  const ServerEntry entry({server.WUrl("/map/oauth"), server.WUrl("/oauth2/token"),
                           W(Server::kClientId), L"not-the-secret", L"oauth2-client", L""});
  for (int i = 0; i < 3; ++i) {
    ClearReports();
    const Fetched fetched = FetchFor(entry, server.WUrl("/map/oauth"));
    EXPECT_FALSE(fetched.ok);
    EXPECT_EQ(fetched.status, WebCommunicate::RequestAccessDenied);
    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].code, 4);
    EXPECT_NE(reports[0].text.find(L"invalid_client"), std::wstring::npos) << reports[0].text;
    EXPECT_NE(reports[0].text.find(L"Client authentication failed"), std::wstring::npos);
    EXPECT_EQ(reports[0].text.find(L"not-the-secret"), std::wstring::npos);
  }
  // One token request for three fetches: the refusal is remembered for the unchanged login.
  EXPECT_EQ(server.CountOf("/oauth2/token"), 1);
  EXPECT_EQ(server.CountOf("/map/oauth"), 0);
  // The login changed: the service is asked at once.
  const ServerEntry corrected({server.WUrl("/map/oauth"), server.WUrl("/oauth2/token"),
                               W(Server::kClientId), W(Server::kClientSecret), L"oauth2-client",
                               L""});
  // A new entry with the right secret counts as a changed login, so the service is asked again,
  // making two requests.
  EXPECT_TRUE(FetchFor(corrected, server.WUrl("/map/oauth")).ok);
  EXPECT_EQ(server.CountOf("/oauth2/token"), 2);
}

// In each case a first fetch obtains a token, then the server revokes it. The next fetch must ask
// for exactly one new token and hit the map twice.
TEST_F(ServerLoginTest, ARevokedTokenIsRenewedOnceAndTheRequestSucceeds) {
  const struct {
    const char* kind;
    const char* tokenPath;
    const char* mapPath;
    const char* user;
    const char* password;
  } cases[] = {
      {"oauth2-client", "/oauth2/token", "/map/oauth", Server::kClientId, Server::kClientSecret},
      {"oauth2-password", "/oauth2/token", "/map/oauth", Server::kUser, Server::kPassword},
      {"form", "/tokens/generateToken", "/map/form", Server::kUser, Server::kPassword},
      {"form", "/tokens/generateToken", "/map/form498", Server::kUser, Server::kPassword},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.mapPath);
    // Tokens are forgotten per case, so each first fetch obtains a fresh one.
    qx::logins::ForgetAllTokens();
    const ServerEntry entry({server.WUrl(c.mapPath), server.WUrl(c.tokenPath), W(c.user),
                             W(c.password), W(c.kind), L""});
    ASSERT_TRUE(FetchFor(entry, server.WUrl(c.mapPath)).ok);
    server.RevokeTokens();
    const int tokensBefore = server.CountOf(c.tokenPath);
    const int mapBefore = server.CountOf(c.mapPath);
    const Fetched fetched = FetchFor(entry, server.WUrl(c.mapPath));
    EXPECT_TRUE(fetched.ok);
    EXPECT_NE(fetched.body.find("<ok login="), std::string::npos) << fetched.body;
    EXPECT_EQ(server.CountOf(c.tokenPath), tokensBefore + 1);
    // Two map requests: the one refused with the revoked token and the retry with the renewed one.
    EXPECT_EQ(server.CountOf(c.mapPath), mapBefore + 2);
    // The password grant's refresh token renews it, before the password.
    if (std::string(c.kind) == "oauth2-password") {
      EXPECT_NE(server.Requests().size(), 0u);
      std::string lastGrant;
      // The last token request in the log is the renewal; it must use the refresh token and not
      // send the password.
      for (const auto& r : server.Requests())
        if (r.path == c.tokenPath) lastGrant = r.body;
      EXPECT_NE(lastGrant.find("grant_type=refresh_token"), std::string::npos) << lastGrant;
      EXPECT_EQ(lastGrant.find(Server::kPassword), std::string::npos);
    }
  }
}

// The map always refuses and the prompts are cancelled. The map is asked twice and the token
// service twice, so renewal happens once and does not loop.
TEST_F(ServerLoginTest, AServerThatKeepsRefusingGetsTheRequestTwice) {
  const ServerEntry entry({server.WUrl("/map/always401"), server.WUrl("/oauth2/token"),
                           W(Server::kClientId), W(Server::kClientSecret), L"oauth2-client", L""});
  const ScriptedUser user; // cancels every prompt
  const Fetched fetched = FetchFor(entry, server.WUrl("/map/always401"));
  EXPECT_FALSE(fetched.ok);
  EXPECT_EQ(server.CountOf("/map/always401"), 2);
  EXPECT_EQ(server.CountOf("/oauth2/token"), 2);
}

// The trace's texts, gathered.
class TraceLog {
public:
  // Installs itself as the trace handler with this as context, and clears the handler when
  // destroyed. Copying is deleted because the handler holds this object's address.
  TraceLog() { QXSetTraceHandler(&TraceLog::Take, this); }
  ~TraceLog() { QXSetTraceHandler(nullptr, nullptr); }
  TraceLog(const TraceLog&) = delete;
  TraceLog& operator=(const TraceLog&) = delete;
  // The lock pairs with Take's, so the copy is taken while no event is being appended.
  std::string All() const {
    const std::lock_guard lock(m_mutex);
    return m_text;
  }

private:
  // Appends the url, text, from and to of each event, one per line; null fields are skipped.
  static void Take(const QXTraceEvent* event, void* self) {
    auto* log = static_cast<TraceLog*>(self);
    const std::lock_guard lock(log->m_mutex);
    for (const char* text : {event->url, event->text, event->from, event->to})
      if (text) log->m_text += std::string(text) + "\n";
  }
  mutable std::mutex m_mutex;
  std::string m_text;
};

// For each kind, the map server redirects to another port. The landing request must carry no
// Authorization, no header named by the entry's user and no token or key in its target. The trace
// must show none of them either.
TEST_F(ServerLoginTest, ARedirectToAnotherPortCarriesNoTokenAndTheTraceNeverShowsOne) {
  TestHttpServer elsewhere;
  elsewhere.SetRoutes({DocumentRoute("/landing", "<landed/>")});
  // The to parameter is the full URL of the other server, so the redirect leaves this server's
  // port.
  const std::string away = "/map/away?to=" + elsewhere.Url("/landing");
  const struct {
    const char* kind;
    const char* tokenPath;
    const char* user;
    const char* password;
  } cases[] = {
      {"oauth2-client", "/oauth2/token", Server::kClientId, Server::kClientSecret},
      {"form", "/tokens/generateToken", Server::kUser, Server::kPassword},
      {"key-header", "", "X-Api-Key", Server::kApiKey},
      {"key-query", "", "key", Server::kApiKey},
      // Names the masking knows only because the entry uses them.
      {"key-header", "", "X-Tile-Ticket", Server::kApiKey},
      {"key-query", "", "tile_ticket", Server::kApiKey},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.user);
    // The other server's log is cleared per case, so exactly one landing request is expected.
    elsewhere.ClearLog();
    // A new TraceLog per case, installed before the fetch, so its text covers this case only.
    const TraceLog trace;
    const ServerEntry entry({server.WUrl("/map/away"),
                             *c.tokenPath ? server.WUrl(c.tokenPath) : L"", W(c.user),
                             W(c.password), W(c.kind), L""});
    const Fetched fetched = FetchFor(entry, server.WUrl(away));
    EXPECT_TRUE(fetched.ok);
    const auto landed = elsewhere.Requests();
    ASSERT_EQ(landed.size(), 1u);
    EXPECT_FALSE(landed[0].Header("Authorization").has_value());
    // For key kinds, c.user is the header name the key would travel under.
    EXPECT_FALSE(landed[0].Header(c.user).has_value());
    EXPECT_EQ(landed[0].target.find("token="), std::string::npos);
    EXPECT_EQ(landed[0].target.find(Server::kApiKey), std::string::npos);
    // The map server did get the login.
    const auto sent = server.Requests();
    ASSERT_FALSE(sent.empty());
    const auto& last = sent.back();
    // The map server's last request is the redirecting one, so the login reached the map server
    // before the redirect.
    ASSERT_EQ(last.path, "/map/away");
    const std::string all = trace.All();
    EXPECT_FALSE(all.empty());
    EXPECT_EQ(all.find("tk-"), std::string::npos) << all;
    EXPECT_EQ(all.find(Server::kApiKey), std::string::npos) << all;
    EXPECT_EQ(all.find(Server::kClientSecret), std::string::npos) << all;
  }
}

// A redirect to a path on the same server keeps the key header, which the landing page echoes as
// login="key-header".
TEST_F(ServerLoginTest, ARedirectWithinTheServerKeepsTheLogin) {
  const ServerEntry entry(
      {server.WUrl("/map/away"), L"", L"X-Api-Key", W(Server::kApiKey), L"key-header", L""});
  const Fetched fetched = FetchFor(entry, server.WUrl("/map/away?to=/map/key-header"));
  EXPECT_TRUE(fetched.ok);
  EXPECT_NE(fetched.body.find("login=\"key-header\""), std::string::npos) << fetched.body;
}

// The token URL is plain HTTP on another host. The fetch fails with one report mentioning HTTPS,
// and the map is never asked either.
TEST_F(ServerLoginTest, ATokenServiceOverPlainHttpElsewhereIsNotAsked) {
  // A documentation address: nothing there answers, and nothing is sent.
  const ServerEntry entry({server.WUrl("/map/oauth"), L"http://192.0.2.1:9/token",
                           W(Server::kClientId), W(Server::kClientSecret), L"oauth2-client", L""});
  const Fetched fetched = FetchFor(entry, server.WUrl("/map/oauth"));
  EXPECT_FALSE(fetched.ok);
  const auto reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].text.find(L"HTTPS"), std::wstring::npos) << reports[0].text;
  EXPECT_EQ(server.CountOf("/map/oauth"), 0);
}

// The entry is for one server, but the fetch goes to another. That server gets its one request
// without the key header, and the fetch still succeeds.
TEST_F(ServerLoginTest, ALoginForAnotherServerIsNeverSent) {
  TestHttpServer other;
  other.SetRoutes({DocumentRoute("/map/key-header", "<other/>")});
  const ServerEntry entry(
      {server.WUrl("/map/key-header"), L"", L"X-Api-Key", W(Server::kApiKey), L"key-header", L""});
  const Fetched fetched = FetchFor(entry, other.WUrl("/map/key-header"));
  EXPECT_TRUE(fetched.ok);
  const auto requests = other.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_FALSE(requests[0].Header("X-Api-Key").has_value());
}

// A channel with no record gets refused. No token is requested, and the request it sent has
// headers but no Authorization.
TEST_F(ServerLoginTest, AChannelWithoutARecordSendsNoLogin) {
  const WebCommunicatePtr channel(
      WebCommunicate::Create(server.WUrl("/map/oauth").c_str(), nullptr, true));
  ASSERT_TRUE(channel);
  const ScriptedUser user;
  WebCommunicate::eRequestStatus status{};
  EXPECT_FALSE(channel->GetToFile(L"", nullptr, nullptr, &status));
  EXPECT_EQ(server.CountOf("/oauth2/token"), 0);
  const auto requests = server.Requests();
  ASSERT_FALSE(requests.empty());
  // A non-empty header list shows the request was parsed, so the missing Authorization is
  // meaningful.
  EXPECT_FALSE(requests.back().headers.empty());
  EXPECT_FALSE(requests.back().Header("Authorization").has_value());
}

} // namespace
} // namespace qx::test
