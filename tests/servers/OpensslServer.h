#pragma once

// openssl s_server on a free port of 127.0.0.1 with a server certificate of
// the test CA, demanding a client certificate of that CA (-Verify): without
// one it ends the handshake. Serves its status page over HTTP (-www).

#include "TestServers.h"

#include <sys/types.h>

#include <string>

namespace qx::test {

class OpensslServer {
public:
  OpensslServer();
  ~OpensslServer();
  OpensslServer(const OpensslServer&) = delete;
  OpensslServer& operator=(const OpensslServer&) = delete;

  int Port() const noexcept { return m_port; }
  std::string Url(const std::string& path = "/", const std::string& host = "127.0.0.1") const {
    return "https://" + host + ":" + std::to_string(m_port) + path;
  }

private:
  TempDir m_dir;
  int m_port = 0;
  pid_t m_pid = -1;
};

} // namespace qx::test
