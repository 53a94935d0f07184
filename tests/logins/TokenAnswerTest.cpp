// Token service answers as they are read: granted, refused in the service's
// words, or refused because the answer cannot be trusted.

#include "logins/TokenAnswer.h"

#include <gtest/gtest.h>

namespace qx::logins {
namespace {

// A fixed "now" in milliseconds. The form answers' expiry times are built from it, so their life
// is exact.
constexpr std::int64_t kNow = 1'700'000'000'000;

TEST(TokenAnswerTest, AnswersAreReadOrRefused) {
  // Worked lives: expires_in 2 gives 2000 ms, no expires_in gives 3600000 ms, and form expires at
  // kNow+5000 gives 5000 ms. Lowercase "bearer" is accepted and "mac" is not. A CR LF inside the
  // token is refused, and a body one byte over kMostAnswerBytes reads as not JSON.
  const struct {
    const char* name;
    LoginKind kind;
    long status;
    std::string body;
    bool granted;
    const char* error; // refusals
    long long lifeMs;  // grants
  } cases[] = {
      {"oauth2 grant", LoginKind::OAuth2Client, 200,
       R"({"access_token":"abc","token_type":"Bearer","expires_in":2})", true, "", 2000},
      {"oauth2 without a life", LoginKind::OAuth2Password, 200,
       R"({"access_token":"abc","token_type":"bearer"})", true, "", 3600000},
      {"oauth2 refusal", LoginKind::OAuth2Client, 401,
       R"({"error":"invalid_client","error_description":"Client authentication failed"})", false,
       "invalid_client", 0},
      {"oauth2 other token type", LoginKind::OAuth2Client, 200,
       R"({"access_token":"abc","token_type":"mac"})", false, "token_type is not Bearer", 0},
      {"a token with a line break", LoginKind::OAuth2Client, 200,
       "{\"access_token\":\"a\\r\\nX-Evil: 1\",\"token_type\":\"Bearer\"}", false,
       "the token holds characters that cannot be sent", 0},
      {"not JSON", LoginKind::OAuth2Client, 200, "<html/>", false,
       "the answer is not a JSON object", 0},
      {"an HTML error page", LoginKind::OAuth2Client, 502, "<html/>", false, "HTTP status 502", 0},
      {"form grant", LoginKind::Form, 200,
       R"({"token":"t.1","expires":)" + std::to_string(kNow + 5000) + "}", true, "", 5000},
      {"form refusal", LoginKind::Form, 200,
       R"({"error":{"code":400,"message":"Unable to generate token.","details":["Invalid username or password."]}})",
       false, "400", 0},
      {"form token already expired", LoginKind::Form, 200,
       R"({"token":"t.1","expires":)" + std::to_string(kNow - 1) + "}", false,
       "the token expires before it arrives", 0},
      {"too long", LoginKind::OAuth2Client, 200, std::string(kMostAnswerBytes + 1, ' '), false,
       "the answer is not a JSON object", 0},
  };
  // Grants must have the exact life and a token. Refusals must have the exact error text and an
  // empty token.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TokenAnswer answer = ReadTokenAnswer(c.kind, c.status, c.body, kNow);
    EXPECT_EQ(answer.granted, c.granted);
    if (c.granted) {
      EXPECT_EQ(answer.life.count(), c.lifeMs);
      EXPECT_FALSE(answer.token.empty());
    } else {
      EXPECT_EQ(answer.error, c.error);
      EXPECT_TRUE(answer.token.empty());
    }
  }
}

// The code 498 as a number and 499 as a string both count as an invalid token. Code 400 and a body
// that is not JSON do not.
TEST(TokenAnswerTest, TheFormsInvalidTokenBodyIsRecognised) {
  EXPECT_TRUE(BodySaysTokenInvalid(R"({"error":{"code":498,"message":"Invalid token."}})"));
  EXPECT_TRUE(BodySaysTokenInvalid(R"({"error":{"code":"499"}})"));
  EXPECT_FALSE(BodySaysTokenInvalid(R"({"error":{"code":400}})"));
  EXPECT_FALSE(BodySaysTokenInvalid("<ok/>"));
}

} // namespace
} // namespace qx::logins
