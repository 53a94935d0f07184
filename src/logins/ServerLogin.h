#pragma once

// The login of one server entry, copied from its record when a host gives
// the record to a channel: what every request to that server carries.

#include "logins/LoginKind.h"

#include <memory>
#include <string>

namespace qx::logins {

// Scheme, host and port of a URL, lower-cased, with the scheme's own port
// filled in; empty when the URL cannot be parsed.
struct Origin {
  std::string scheme;
  std::string host;
  unsigned port = 0;
  bool operator==(const Origin&) const = default;
  bool Empty() const { return scheme.empty(); }
};
Origin OriginOf(const std::string& url);
// 127.0.0.0/8, ::1 and "localhost".
bool IsLoopbackHost(const std::string& host);

class ServerLogin {
public:
  // Texts are UTF-8. Throws std::invalid_argument for a login that cannot
  // work: a kind without what it needs, CR, LF or NUL in a text that would
  // reach a header or form, an unparsable server or token URL.
  ServerLogin(LoginKind kind, std::string serverUrl, std::string tokenUrl, std::string user,
              std::string password, std::string scope, std::string clientId);
  ~ServerLogin();
  ServerLogin(const ServerLogin&) = delete;
  ServerLogin& operator=(const ServerLogin&) = delete;

  LoginKind Kind() const { return m_kind; }
  const Origin& Server() const { return m_server; }
  const std::string& TokenUrl() const { return m_tokenUrl; }
  const std::string& User() const { return m_user; }
  const std::string& Password() const { return m_password; }
  const std::string& Scope() const { return m_scope; }
  const std::string& ClientId() const { return m_clientId; }
  // Changes whenever any part of the login changes; holds no secret in clear.
  const std::string& Fingerprint() const { return m_fingerprint; }

private:
  LoginKind m_kind;
  Origin m_server;
  std::string m_tokenUrl;
  std::string m_user;
  std::string m_password;
  std::string m_scope;
  std::string m_clientId;
  std::string m_fingerprint;
};

using LoginPtr = std::shared_ptr<const ServerLogin>;

} // namespace qx::logins
