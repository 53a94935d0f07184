#pragma once

// Tells the host's login event handler what happened to a token.

#include "logins/ServerLogin.h"

#include <chrono>

namespace qx::logins {

enum class TokenEvent { Fetched, Renewed, Refused };

void ReportTokenEvent(TokenEvent event, const ServerLogin& login, std::chrono::milliseconds life,
                      const std::string& refusal);

} // namespace qx::logins
