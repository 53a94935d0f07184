#pragma once

// The authentication challenges of a 401 or 407 answer.

#include <optional>
#include <string>
#include <vector>

namespace qx::inet {

struct Challenge {
  std::string scheme;     // as the server wrote it
  std::string realm;      // "" when none
  unsigned long curlAuth; // CURLAUTH_ bit; 0 for a scheme libcurl cannot answer
};

// Every challenge in the values of WWW-Authenticate or Proxy-Authenticate.
std::vector<Challenge> ParseChallenges(const std::vector<std::string>& headerValues);

// The scheme to answer with a user name and password: NTLM, Digest, Basic,
// then Negotiate, among those offered that libcurl supports here. (Negotiate
// with the user's ticket comes before all of them, without a prompt: see
// RequestCredentials.)
std::optional<Challenge> ChooseChallenge(const std::vector<Challenge>& offered);

} // namespace qx::inet
