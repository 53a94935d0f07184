// qxws and server entry logins: the token kind stored and shown, and
// `get --server-list` using the entry whose URL begins the address.

#include "QxwsRunner.h"
#include "TestServers.h"
#include "TokenServer.h"

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

namespace qx::test {
namespace {

// Each test gets its own TokenServer and a temporary directory that holds the list file and the
// secret files.
class QxwsServerListLogin : public ::testing::Test {
protected:
  std::string List() const { return m_dir.File("wms.xml"); }
  // Every call writes a new file (secret-1, secret-2, …) holding the secret and a newline. m_files
  // is mutable so that const helpers can count.
  std::string SecretFile(const std::string& secret) const {
    const std::string path = m_dir.File("secret-" + std::to_string(++m_files));
    std::ofstream(path) << secret << "\n";
    return path;
  }
  // Runs `servers wms LIST add` with `extra` as a separate qxws process.
  Outcome Add(const std::vector<std::string>& extra) const {
    std::vector<std::string> args = {"servers", "wms", List(), "add"};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunQxws(args);
  }
  // The entry of /map/oauth with the OAuth2 client's id and secret.
  Outcome AddOAuthClient() const {
    return Add({server.Url("/map/oauth"), "--description", "Maps", "--token-url",
                server.Url("/oauth2/token"), "--token-kind", "oauth2-client", "--user",
                TokenServer::kClientId, "--password-file", SecretFile(TokenServer::kClientSecret)});
  }
  TokenServer server;

private:
  TempDir m_dir;
  mutable int m_files = 0;
};

TEST_F(QxwsServerListLogin, TheKindIsStoredAndShownWithoutThePassword) {
  const Outcome added = Add({server.Url("/map/oauth"), "--description", "Maps", "--token-url",
                             server.Url("/oauth2/token"), "--token-kind", "oauth2-client",
                             "--scope", "maps.read", "--user", TokenServer::kClientId,
                             "--password-file", SecretFile(TokenServer::kClientSecret)});
  ASSERT_EQ(added.exitCode, 0) << added.err;
  const Outcome shown = RunQxws({"servers", "wms", List(), "show", server.Url("/map/oauth")});
  EXPECT_EQ(shown.exitCode, 0) << shown.err;
  EXPECT_NE(shown.out.find("Token kind:                oauth2-client"), std::string::npos)
      << shown.out;
  EXPECT_NE(shown.out.find("Scope:                     maps.read"), std::string::npos);
  // The client secret given through --password-file must never appear in `show` output.
  EXPECT_EQ(shown.out.find(TokenServer::kClientSecret), std::string::npos);
  const Outcome unknown = Add({server.Url("/map/x"), "--description", "X", "--token-url",
                               server.Url("/t"), "--token-kind", "magic"});
  // An unknown token kind is a usage error (exit 2).
  EXPECT_EQ(unknown.exitCode, 2);
}

// Two entries both begin the address: "/" with a wrong password and "/map/oauth" with an OAuth2
// password login. The `login="oauth"` body shows that the longer one was used.
TEST_F(QxwsServerListLogin, GetUsesTheLongestMatchingEntryAndVerboseNeverShowsTheToken) {
  ASSERT_EQ(Add({server.Url("/"), "--description", "Everything", "--user", "nobody",
                 "--password-file", SecretFile("wrong")})
                .exitCode,
            0);
  ASSERT_EQ(Add({server.Url("/map/oauth"), "--description", "Maps", "--token-url",
                 server.Url("/oauth2/token"), "--token-kind", "oauth2-password", "--user",
                 TokenServer::kUser, "--password-file", SecretFile(TokenServer::kPassword)})
                .exitCode,
            0);
  const Outcome got = RunQxws(
      {"get", server.Url("/map/oauth"), "--server-list", "wms:" + List(), "-v", "--no-cache"});
  ASSERT_EQ(got.exitCode, 0) << got.err;
  EXPECT_NE(got.out.find("login=\"oauth\""), std::string::npos) << got.out;
  EXPECT_NE(got.err.find("Token fetched from " + server.Url("/oauth2/token") +
                         " (oauth2-password), life 2.0 s"),
            std::string::npos)
      << got.err;
  // The checks for "tk-" and the password keep both out of the verbose log; only the masked
  // "Bearer ***" may appear.
  EXPECT_EQ(got.err.find("tk-"), std::string::npos) << got.err;
  EXPECT_EQ(got.err.find(TokenServer::kPassword), std::string::npos);
  EXPECT_NE(got.err.find("Authorization: Bearer ***"), std::string::npos) << got.err;
}

// Many URLs: each goes out with its own entry's login, and an entry's token
// service is asked once for all of its URLs.
TEST_F(QxwsServerListLogin, ManyUrlsEachCarryTheirEntrysLogin) {
  ASSERT_EQ(AddOAuthClient().exitCode, 0);
  ASSERT_EQ(
      Add({server.Url("/map/key-header"), "--description", "Keyed", "--token-kind", "key-header",
           "--user", "X-Api-Key", "--password-file", SecretFile(TokenServer::kApiKey)})
          .exitCode,
      0);
  // Both tiles share the /map/oauth entry. Their files come out as "oauth" and "oauth-2", and the
  // token endpoint is hit exactly once.
  TempDir out;
  const Outcome got = RunQxws({"get", server.Url("/map/oauth?tile=1"),
                               server.Url("/map/oauth?tile=2"), server.Url("/map/key-header"),
                               "--server-list", "wms:" + List(), "--output-dir", out.Path()});
  ASSERT_EQ(got.exitCode, 0) << got.err;
  EXPECT_NE(got.out.find("qxws: 3 items, 0 failed"), std::string::npos) << got.out;
  for (const char* name : {"oauth", "oauth-2", "key-header"}) {
    std::ifstream in(out.File(name));
    const std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(body.find("login="), std::string::npos) << name << ": " << body;
  }
  EXPECT_EQ(server.CountOf("/oauth2/token"), 1);

  // One URL without an entry: nothing is sent for any of them.
  const int before = static_cast<int>(server.Requests().size());
  const Outcome unmatched =
      RunQxws({"get", server.Url("/map/oauth?tile=3"), server.Url("/map/form"), "--server-list",
               "wms:" + List(), "--output-dir", out.Path()});
  EXPECT_EQ(unmatched.exitCode, 1);
  EXPECT_NE(unmatched.err.find("no server in"), std::string::npos) << unmatched.err;
  EXPECT_EQ(static_cast<int>(server.Requests().size()), before);
}

TEST_F(QxwsServerListLogin, WithoutAMatchNothingIsSent) {
  ASSERT_EQ(AddOAuthClient().exitCode, 0);
  for (const std::string& url :
       {server.Url("/map/form"), "http://localhost:" + server.Url("/").substr(17) + "map/oauth"}) {
    SCOPED_TRACE(url);
    const Outcome got = RunQxws({"get", url, "--server-list", "wms:" + List()});
    EXPECT_EQ(got.exitCode, 1);
    EXPECT_NE(got.err.find("no server in"), std::string::npos) << got.err;
  }
  EXPECT_TRUE(server.Requests().empty());
}

} // namespace
} // namespace qx::test
