#include "NginxProcess.h"

#include "ServerProcess.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace qx::test {
namespace {

bool Accepts(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

} // namespace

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
  pid_t pid = SpawnProcess(
      {"nginx", "-p", d, "-e", dir.File("error.log"), "-c", path, "-g", "daemon off;"}, output);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  for (std::size_t i = 0; i < ports.size();) {
    if (Accepts(ports[i])) {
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
