/*
 * Splits WWW-Authenticate or Proxy-Authenticate values into challenges, each holding its scheme,
 * its realm and the libcurl auth bit it maps to, then picks the challenge to answer with a
 * password. Each value is cut at commas that lie outside quotes. A piece that has a space before
 * its first '=', or has no '=' at all, starts a new challenge. Any other piece is a parameter of
 * the challenge before it, and only the realm parameter is kept.
 */
#include "AuthChallenge.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>

namespace qx::inet {
namespace {

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

bool SameWord(const std::string& a, const char* b) {
  std::string lower(a);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower == b;
}

// Pieces separated by commas outside quoted strings.
std::vector<std::string> SplitTopLevel(const std::string& value) {
  std::vector<std::string> pieces;
  std::string current;
  bool quoted = false;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    // Inside quotes a backslash and the character after it are copied together, so an escaped
    // quote does not end the quoted string.
    if (quoted && c == '\\' && i + 1 < value.size()) {
      current += c;
      current += value[++i];
      continue;
    }
    if (c == '"') quoted = !quoted;
    if (c == ',' && !quoted) {
      pieces.push_back(Trim(current));
      current.clear();
    } else {
      current += c;
    }
  }
  pieces.push_back(Trim(current));
  return pieces;
}

void TakeParameter(Challenge& challenge, const std::string& parameter) {
  const auto eq = parameter.find('=');
  // Only the realm parameter is kept, and a later realm replaces an earlier one in the same
  // challenge.
  if (eq == std::string::npos || !SameWord(Trim(parameter.substr(0, eq)), "realm")) return;
  std::string value = Trim(parameter.substr(eq + 1));
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    std::string unquoted;
    for (std::size_t i = 1; i + 1 < value.size(); ++i) {
      // The bound keeps the closing quote from being taken as escaped: a backslash just before it
      // is copied as a plain backslash, so "a\" gives a\.
      if (value[i] == '\\' && i + 2 < value.size()) ++i;
      unquoted += value[i];
    }
    value = unquoted;
  }
  challenge.realm = value;
}

unsigned long CurlAuthFor(const std::string& scheme) {
  // libcurl's build features are queried on each call, and NTLM and Negotiate map to 0 when the
  // build lacks them.
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  if (SameWord(scheme, "basic")) return CURLAUTH_BASIC;
  if (SameWord(scheme, "digest")) return CURLAUTH_DIGEST;
  if (SameWord(scheme, "ntlm")) return (info->features & CURL_VERSION_NTLM) ? CURLAUTH_NTLM : 0;
  if (SameWord(scheme, "negotiate"))
    return (info->features & CURL_VERSION_SPNEGO) ? CURLAUTH_NEGOTIATE : 0;
  return 0;
}

} // namespace

std::vector<Challenge> ParseChallenges(const std::vector<std::string>& headerValues) {
  std::vector<Challenge> challenges;
  for (const auto& value : headerValues) {
    for (const auto& piece : SplitTopLevel(value)) {
      if (piece.empty()) continue;
      const auto space = piece.find_first_of(" \t");
      const auto eq = piece.find('=');
      // In Basic realm="x" the space comes before '=', so the piece starts a challenge, while
      // realm=x alone continues the previous one. Both "Negotiate" and "Negotiate abc==" start a
      // challenge, and TakeParameter ignores the token.
      const bool startsChallenge =
          eq == std::string::npos || (space != std::string::npos && space < eq);
      if (startsChallenge) {
        Challenge c{piece.substr(0, space), {}, 0};
        c.curlAuth = CurlAuthFor(c.scheme);
        if (space != std::string::npos) TakeParameter(c, Trim(piece.substr(space + 1)));
        challenges.push_back(c);
      } else if (!challenges.empty()) {
        TakeParameter(challenges.back(), piece);
      }
    }
  }
  return challenges;
}

std::optional<Challenge> ChooseChallenge(const std::vector<Challenge>& offered) {
  // A typed password cannot feed Negotiate, which libcurl answers from the
  // ticket alone: it comes last, after the schemes that take the password.
  for (const unsigned long wanted :
       {CURLAUTH_NTLM, CURLAUTH_DIGEST, CURLAUTH_BASIC, CURLAUTH_NEGOTIATE}) {
    // Within each rank the first offered challenge with the wanted bit wins, and schemes mapped to
    // 0 never match.
    for (const auto& c : offered)
      if (c.curlAuth == wanted) return c;
  }
  return std::nullopt;
}

} // namespace qx::inet
