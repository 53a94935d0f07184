// Many threads, one token: renewed near the end of its life by one request
// to the token service while the others wait.

#include "LoginTestSupport.h"
#include "TokenServer.h"

#include "logins/TokenBook.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace qx::test {
namespace {

// Tokens last two seconds and the load runs for ten, so each case must renew its token several
// times while eight threads keep asking.
TEST(TokenRenewalTest, EightThreadsShareTokensOfTwoSecondsForTenSeconds) {
  // Clears cached tokens, so the first case starts without a token left by an earlier test.
  qx::logins::ForgetAllTokens();
  const TokenServer server(2.0);
  const struct {
    const char* kind;
    const char* tokenPath;
    const char* mapPath;
    const char* user;
    const char* password;
  } cases[] = {
      {"oauth2-client", "/oauth2/token", "/map/oauth", TokenServer::kClientId,
       TokenServer::kClientSecret},
      {"form", "/tokens/generateToken", "/map/form", TokenServer::kUser, TokenServer::kPassword},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const ServerEntry entry({server.WUrl(c.mapPath), server.WUrl(c.tokenPath), Widen(c.user),
                             Widen(c.password), Widen(c.kind), L""});
    std::atomic<int> failures{0}, successes{0};
    // One deadline shared by all eight threads.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
      threads.emplace_back([&] {
        while (std::chrono::steady_clock::now() < end) {
          const Fetched fetched = FetchFor(entry, server.WUrl(c.mapPath));
          if (fetched.ok && fetched.body.find("<ok login=") != std::string::npos)
            ++successes;
          else
            ++failures;
        }
      });
    for (auto& thread : threads)
      thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_GT(successes.load(), 8);
    // At most seven token requests over ten seconds of two-second tokens, a limit that only holds
    // if concurrent threads share one renewal instead of each asking on its own.
    EXPECT_LE(server.CountOf(c.tokenPath), 7);
    // Revoking and forgetting tokens makes the next case fetch its own token from the start.
    server.RevokeTokens();
    qx::logins::ForgetAllTokens();
  }
}

} // namespace
} // namespace qx::test
