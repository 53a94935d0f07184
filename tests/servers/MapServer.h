#pragma once

// MapServer's CGI program (Debian's cgi-mapserver) on a free port of
// 127.0.0.1, behind qx_cgi_host.py, serving mapserver/qx_towns.map: one layer
// "towns" of three points (Brussels, Paris, Berlin) as WMS and WFS. Every
// path answers; the query string is the request. Started by the constructor
// (std::runtime_error when it cannot start), stopped by the destructor.

#include "TestServers.h"

#include <string>

#include <sys/types.h>

namespace qx::test {

class TestMapServer {
public:
  static constexpr const char* kProgram = "/usr/lib/cgi-bin/mapserv";

  TestMapServer();
  ~TestMapServer();
  TestMapServer(const TestMapServer&) = delete;
  TestMapServer& operator=(const TestMapServer&) = delete;

  int Port() const noexcept { return m_port; }
  // "http://127.0.0.1:port" + path.
  std::string Url(const std::string& path = "/ows") const;
  std::wstring WUrl(const std::string& path = "/ows") const;

private:
  TempDir m_dir;
  pid_t m_pid = -1;
  int m_port = 0;
};

} // namespace qx::test
