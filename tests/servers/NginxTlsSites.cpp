#include "NginxServer.h"

#include "ServerProcess.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace qx::test {
namespace {

bool Accepts(int port) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(s);
  return ok;
}

std::string WithPorts(std::string text, const std::vector<int>& ports) {
  for (std::size_t i = 0; i < ports.size(); ++i) {
    const std::string mark = "@PORT" + std::to_string(i) + "@";
    for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at))
      text.replace(at, mark.size(), std::to_string(ports[i]));
  }
  return text;
}

} // namespace

TestNginx::TestNginx(std::vector<NginxSite> sites) {
  for (std::size_t i = 0; i < sites.size(); ++i)
    m_ports.push_back(FreePort());
  const std::string dir = m_dir.Path();
  std::ostringstream config;
  // Workers run as the user who started nginx, so that they can read the
  // certificates of the private directory.
  if (geteuid() == 0) config << "user root;\n";
  config << "worker_processes 1;\nerror_log " << dir << "/error.log;\npid " << dir
         << "/nginx.pid;\nevents { worker_connections 64; }\nhttp {\n"
         << "  log_format qx '$request_method $request_uri';\n";
  for (const char* kind : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
    config << "  " << kind << "_temp_path " << dir << "/" << kind << ";\n";
  for (std::size_t i = 0; i < sites.size(); ++i) {
    const NginxSite& site = sites[i];
    const auto [cert, key] = CertificateFiles(site.cert);
    config << "  server {\n    listen 127.0.0.1:" << m_ports[i] << " ssl;\n"
           << "    access_log " << dir << "/site" << i << ".log qx;\n"
           << "    ssl_certificate " << cert << ";\n    ssl_certificate_key " << key << ";\n"
           << "    ssl_protocols " << site.protocols << ";\n";
    if (!site.ciphers.empty()) config << "    ssl_ciphers " << site.ciphers << ";\n";
    config << "    " << WithPorts(site.locations, m_ports) << "\n  }\n";
  }
  config << "}\n";
  const std::string configFile = m_dir.File("nginx.conf");
  std::ofstream(configFile) << config.str();
  const std::string output = m_dir.File("nginx.out");
  m_pid = SpawnProcess(
      {"nginx", "-p", dir, "-e", dir + "/error.log", "-c", configFile, "-g", "daemon off;"},
      output);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  for (std::size_t i = 0; i < m_ports.size();) {
    if (Accepts(m_ports[i])) {
      ++i;
      continue;
    }
    if (ProcessExited(m_pid) || std::chrono::steady_clock::now() > deadline) {
      StopProcess(m_pid);
      throw std::runtime_error("nginx did not start: " + ReadWholeFile(output) +
                               ReadWholeFile(m_dir.File("error.log")));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

TestNginx::~TestNginx() {
  StopProcess(m_pid);
}

std::string TestNginx::Url(std::size_t site, const std::string& path,
                           const std::string& host) const {
  return "https://" + host + ":" + std::to_string(Port(site)) + path;
}

std::vector<std::string> TestNginx::Requests(std::size_t site, std::size_t atLeast) const {
  // nginx writes a request's log line after its answer has gone out.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (;;) {
    std::istringstream in(ReadWholeFile(m_dir.File("site" + std::to_string(site) + ".log")));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) lines.push_back(line);
    if (lines.size() >= atLeast || std::chrono::steady_clock::now() >= deadline) return lines;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

} // namespace qx::test
