#include "NginxFolderServer.h"

#include "ServerProcess.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qx::test {
namespace {

bool Accepts(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

// The log fields are separated by tabs; "-" stands for an absent header.
std::vector<NginxLogLine> ParseLog(const std::string& text) {
  std::vector<NginxLogLine> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
      fields.push_back(line.substr(start, tab - start));
    fields.push_back(line.substr(start));
    if (fields.size() != 6) continue;
    for (auto& f : fields)
      if (f == "-") f.clear();
    lines.push_back(
        {std::stoi(fields[0]), std::stoll(fields[1]), fields[2], fields[3], fields[4], fields[5]});
  }
  return lines;
}

} // namespace

NginxServer::NginxServer(const std::string& root, const std::string& locations) {
  m_port = FreePort();
  const std::string d = m_dir.Path();
  std::ostringstream config;
  // As root, the workers would otherwise run as a user who cannot read the
  // tests' private folders.
  if (::geteuid() == 0) config << "user root;\n";
  config << "worker_processes 1;\nerror_log " << d << "/error.log;\npid " << d
         << "/nginx.pid;\nevents { worker_connections 64; }\nhttp {\n"
         << "  types { text/xml xml; application/gml+xml gml; text/plain txt; }\n"
         << "  default_type application/octet-stream;\n"
         << "  log_format qx '$status\\t$body_bytes_sent\\t$sent_http_content_encoding\\t"
            "$http_accept_encoding\\t$http_if_none_match\\t$request_uri';\n"
         << "  access_log " << d << "/access.log qx;\n";
  for (const char* kind : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
    config << "  " << kind << "_temp_path " << d << "/" << kind << ";\n";
  config << "  gzip on;\n  gzip_types text/xml application/gml+xml;\n  gzip_min_length 0;\n"
         << "  gzip_static on;\n"
         << "  server {\n    listen 127.0.0.1:" << m_port << ";\n    root " << root << ";\n"
         << "    location / { }\n"
         << locations << "\n  }\n}\n";
  const std::string path = m_dir.File("nginx.conf");
  std::ofstream(path) << config.str();
  m_pid = SpawnProcess(
      {"nginx", "-e", m_dir.File("error.log"), "-p", d, "-c", path, "-g", "daemon off;"},
      m_dir.File("nginx.out"));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (!Accepts(m_port)) {
    if (ProcessExited(m_pid) || std::chrono::steady_clock::now() > deadline) {
      StopProcess(m_pid);
      throw std::runtime_error("nginx did not start: " + ReadWholeFile(m_dir.File("nginx.out")) +
                               ReadWholeFile(m_dir.File("error.log")));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

NginxServer::~NginxServer() {
  Stop();
}

void NginxServer::Stop() {
  StopProcess(m_pid);
}

std::string NginxServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

std::vector<NginxLogLine> NginxServer::Log(std::size_t atLeast) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (;;) {
    auto lines = ParseLog(ReadWholeFile(m_dir.File("access.log")));
    if (lines.size() >= atLeast || std::chrono::steady_clock::now() > deadline) return lines;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

} // namespace qx::test
