#pragma once

// qx_raw_server.py on a free port of 127.0.0.1: a server that answers HTTP
// requests wrongly on purpose (resets, short bodies, stalls, endless heads,
// redirect loops, answers that are not HTTP), chosen by the request path.
// Stopped by its destructor; failures to start throw std::runtime_error.

#include "TestServers.h"

#include <string>
#include <vector>

#include <sys/types.h>

namespace qx::test {

class RawServer {
public:
  // `script` in this folder, started with `arguments` beside the port and log
  // files: qx_raw_ftp_server.py is the FTP counterpart.
  explicit RawServer(const std::string& script = "qx_raw_server.py",
                     const std::vector<std::string>& arguments = {});
  ~RawServer();
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  int Port() const noexcept { return m_port; }
  // "http://127.0.0.1:port/" + mode (and anything after it).
  std::string Url(const std::string& mode) const;
  std::wstring WUrl(const std::string& mode) const;
  // Accepted TCP connections so far.
  int ConnectionCount() const;

private:
  TempDir m_dir;
  pid_t m_pid = -1;
  int m_port = 0;
};

} // namespace qx::test
