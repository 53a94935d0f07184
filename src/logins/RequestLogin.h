#pragma once

// What one request carries for a server entry's login, and whether the
// server's answer says the token it carried is no longer good.

#include "logins/ServerLogin.h"
#include "logins/TokenBook.h"

#include <string>

namespace qx::logins {

struct Dressing {
  Dressing() = default;
  Dressing(const Dressing&) = delete;
  Dressing& operator=(const Dressing&) = delete;
  ~Dressing();

  // Basic: the connection's credentials, which answer the first challenge.
  std::wstring user;
  std::wstring password;
  // A header line "Name: value" without its line end.
  std::wstring header;
  // A query value joined to the object path.
  std::string queryName;
  std::string queryValue;
  // The token sent, when it came from a token service.
  std::string token;
};

// Throws LoginRefused when the token service refuses.
void Dress(const ServerLogin& login, const TokenOptions& options, Dressing& dressing);

// `path` (a path and query, escaped) with name=value joined to its query,
// before any fragment; the value is escaped.
std::wstring JoinQueryValue(const std::wstring& path, const std::string& name,
                            const std::string& value);

// The server refused the token: 401 with a Bearer challenge whose error is
// invalid_token, or, for the form, 498 or 499.
bool StatusRefusesToken(const ServerLogin& login, unsigned long status,
                        const std::wstring& wwwAuthenticate);

} // namespace qx::logins
