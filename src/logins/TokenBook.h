#pragma once

// The process's tokens: one per token URL and user, in memory only, shared
// by every channel and thread. A token is renewed once 90% of its life has
// passed, or when a server refused it; however many threads need it, one
// request goes to the token service and the rest wait for its answer. A
// service that refused a login is not asked again for 30 seconds, or until
// the login changes.

#include "logins/ServerLogin.h"

#include <string>

namespace qx::logins {

// A login the token service refused, or could not be asked about: the text
// quotes the service's error and description, never a secret.
struct LoginRefused {
  std::string text;
};

struct TokenOptions {
  bool plainHttpAllowed = false;
  long timeoutMs = 30000;
};

// The token to send for `login`; throws LoginRefused. The copy is the
// caller's to wipe.
std::string CurrentToken(const ServerLogin& login, const TokenOptions& options);

// The server refused `token`: the next CurrentToken for the login asks the
// service again, unless another thread already got a newer token.
void TokenRefused(const ServerLogin& login, const std::string& token);

// Forgets every token (tests).
void ForgetAllTokens();

} // namespace qx::logins
