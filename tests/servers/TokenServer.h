#pragma once

// The token service and protected map server of the login tests
// (qx_token_server.py) on a free port of 127.0.0.1.

#include "TestServers.h"

#include <optional>
#include <string>
#include <vector>

namespace qx::test {

class TokenServer {
public:
  struct Logged {
    std::string method;
    std::string path;
    std::string query;
    HeaderList headers;
    std::string body;
    std::optional<std::string> Header(const std::string& name) const;
  };

  // Tokens live `lifeSeconds`.
  explicit TokenServer(double lifeSeconds = 2.0);
  ~TokenServer();
  TokenServer(const TokenServer&) = delete;
  TokenServer& operator=(const TokenServer&) = delete;

  std::string Url(const std::string& path) const;
  std::wstring WUrl(const std::string& path) const { return Widen(Url(path)); }
  std::vector<Logged> Requests() const;
  // Requests whose path is `path`.
  int CountOf(const std::string& path) const;
  // Every token issued so far stops being good.
  void RevokeTokens() const;

  // The logins the server takes.
  static constexpr const char* kClientId = "map-client";
  static constexpr const char* kClientSecret = "client-secret-1";
  static constexpr const char* kUser = "anna";
  static constexpr const char* kPassword = "pw-anna-7";
  static constexpr const char* kApiKey = "api-key-42";

private:
  TempDir m_dir;
  pid_t m_pid = -1;
  int m_port = 0;
};

} // namespace qx::test
