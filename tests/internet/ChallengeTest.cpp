/*
 * Checks two steps. ParseChallenges turns authentication header values into one challenge each,
 * even when one header holds several, and ChooseChallenge picks the one to answer. Digest wins
 * over Basic and unknown schemes such as Bearer are skipped. The chosen challenge keeps the
 * scheme's spelling as sent, reads the realm key case-insensitively and unescapes the quoted
 * realm.
 */
#include "platform_internet/AuthChallenge.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

namespace {

using qx::inet::ChooseChallenge;
using qx::inet::ParseChallenges;

// One row: the header values, the expected scheme and realm, and how many challenges parsing must
// find.
struct ChallengeCase {
  std::vector<std::string> headers;
  const char* chosenScheme;
  const char* chosenRealm;
  std::size_t count;
};

TEST(Challenges, TheStrongestAnswerableSchemeIsChosen) {
  const ChallengeCase cases[] = {
      {{"Basic realm=\"maps\""}, "Basic", "maps", 1},
      {{"Basic realm=\"a, b\", Digest realm=\"x\", nonce=\"n\", qop=\"auth\""}, "Digest", "x", 2},
      {{"Basic realm=\"one\"", "Digest realm=\"two\", nonce=\"n\""}, "Digest", "two", 2},
      {{"Bearer realm=\"api\"", "Basic realm=\"fallback\""}, "Basic", "fallback", 2},
      {{"digest REALM=\"case\", nonce=\"n\""}, "digest", "case", 1},
      {{"Basic realm=\"quote \\\" inside\""}, "Basic", "quote \" inside", 1},
      {{"Basic"}, "Basic", "", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.headers.front());
    const auto offered = ParseChallenges(c.headers);
    EXPECT_EQ(offered.size(), c.count);
    const auto chosen = ChooseChallenge(offered);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->scheme, c.chosenScheme);
    EXPECT_EQ(chosen->realm, c.chosenRealm);
  }
}

// With no answerable scheme, or an empty header, ChooseChallenge gives an empty optional.
TEST(Challenges, UnknownSchemesCannotBeAnswered) {
  EXPECT_FALSE(ChooseChallenge(ParseChallenges({"Bearer realm=\"api\", error=\"x\""})));
  EXPECT_FALSE(ChooseChallenge(ParseChallenges({""})));
}

} // namespace
