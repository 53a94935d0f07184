#pragma once

// How a server entry proves who is asking: the word in its TokenKind element.

#include <optional>
#include <string_view>

namespace qx::logins {

enum class LoginKind {
  Basic,          // the user ID and password as the connection's credentials
  OAuth2Client,   // client credentials grant; user ID = client id, password = secret
  OAuth2Password, // resource-owner password grant
  Form,           // the token-service form, token sent as the "token" query value
  KeyHeader,      // the password is a key sent in the header the user ID names
  KeyQuery,       // the password is a key sent in the query value the user ID names
};

// The kind an entry names: an empty word means Form when the entry has a
// token URL and Basic when it has none; nullopt for a word this library does
// not know. Compared without regard to case.
std::optional<LoginKind> KindFromWord(std::wstring_view word, bool hasTokenUrl);
const char* KindWord(LoginKind kind);

// Whether the kind asks a token service for its token.
inline bool UsesTokenService(LoginKind kind) {
  return kind == LoginKind::OAuth2Client || kind == LoginKind::OAuth2Password ||
         kind == LoginKind::Form;
}

} // namespace qx::logins
