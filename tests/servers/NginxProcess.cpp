/*
 * Wraps a fixture's http block in a full nginx configuration whose logs, pid file and temporary
 * paths all lie in the fixture's folder. It then starts nginx and polls until each listed port
 * accepts on 127.0.0.1.
 */
#include "NginxProcess.h"

#include "ServerProcess.h"

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace qx::test {

pid_t StartNginx(const TempDir& dir, const std::string& http, const std::vector<int>& ports) {
  const std::string d = dir.Path();
  std::ostringstream config;
  // As root, the workers would otherwise run as a user who cannot read the
  // tests' private folders (certificates, served files).
  if (::geteuid() == 0) config << "user root;\n";
  config << "worker_processes 1;\nerror_log " << d << "/error.log;\npid " << d
         << "/nginx.pid;\nevents { worker_connections 64; }\nhttp {\n";
  for (const char* kind : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
    config << "  " << kind << "_temp_path " << d << "/" << kind << ";\n";
  config << http << "}\n";
  const std::string path = dir.File("nginx.conf");
  std::ofstream(path) << config.str();
  const std::string output = dir.File("nginx.out");
  // -e sends errors nginx hits before reading the configuration to the same file. "daemon off"
  // keeps nginx in the foreground, so pid is the master that StopProcess signals and waits for.
  pid_t pid = SpawnProcess(
      {"nginx", "-p", d, "-e", dir.File("error.log"), "-c", path, "-g", "daemon off;"}, output);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  // i advances only when ports[i] accepts, so each port is retried every 20 ms under one shared
  // 15-second deadline.
  for (std::size_t i = 0; i < ports.size();) {
    if (AcceptsOnLoopback(ports[i])) {
      ++i;
      continue;
    }
    if (ProcessExited(pid) || std::chrono::steady_clock::now() > deadline) {
      StopProcess(pid);
      throw std::runtime_error("nginx did not start: " + ReadWholeFile(output) +
                               ReadWholeFile(dir.File("error.log")));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return pid;
}

} // namespace qx::test
