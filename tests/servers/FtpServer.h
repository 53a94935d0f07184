#pragma once

// A real FTP server (qx_ftp_server.py over pyftpdlib) on 127.0.0.1, serving a
// private directory tree, started and stopped by the test. Failures to start
// throw std::runtime_error. See README.md beside this file.

#include "TestServers.h"

#include <string>
#include <vector>

#include <sys/types.h>

namespace qx::test {

struct FtpServerOptions {
  std::string user = "qxuser"; // empty: no named user
  std::string password = "qx-ftp-secret";
  bool anonymous = true; // the anonymous login may read and list
  bool listDots = true;  // LIST answers start with "." and ".."
  int port = 0;          // 0: a free port
  int throttle = 0;      // bytes per second on data connections; 0: no limit
};

class TestFtpServer {
public:
  explicit TestFtpServer(FtpServerOptions options = {});
  ~TestFtpServer();
  TestFtpServer(const TestFtpServer&) = delete;
  TestFtpServer& operator=(const TestFtpServer&) = delete;

  int Port() const noexcept { return m_port; }
  const FtpServerOptions& Options() const noexcept { return m_options; }
  // The served directory and a path inside it ("sub/inner.txt").
  const std::string& Root() const noexcept { return m_root; }
  std::string Path(const std::string& relative) const { return m_root + "/" + relative; }

  // From the server's log: control connections accepted, logins accepted and
  // refused, and each command as "VERB argument".
  int Connections() const;
  int Logins() const;
  int LoginFailures() const;
  std::vector<std::string> Commands() const;
  void ClearLog();
  void Stop();

  // The tree every server starts with:
  //   readme.txt ("Quorvex FTP test\n"), name with blanks.txt, sub/,
  //   sub/inner.txt, sub/deeper/, empty/, upload/
  static const std::vector<std::string>& TreeFiles();

private:
  std::vector<std::string> LogLines(const std::string& prefix) const;

  FtpServerOptions m_options;
  TempDir m_dir;
  std::string m_root;
  pid_t m_pid = -1;
  int m_port = 0;
};

} // namespace qx::test
