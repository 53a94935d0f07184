/*
 * Runs nginx over a folder with an access log that ParseLog reads back. The constructor picks a
 * free port and writes an http block with gzip, gzip_static and a six-field tab-separated log,
 * then hands it to StartNginx. Log re-reads that file until enough requests are in it. Stop may
 * come before the destructor, whose own call then finds the pid cleared.
 */
#include "NginxFolderServer.h"

#include "NginxProcess.h"
#include "ServerProcess.h"

#include <chrono>
#include <sstream>
#include <thread>

namespace qx::test {
namespace {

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

NginxFolderServer::NginxFolderServer(const std::string& root, const std::string& locations) {
  m_port = FreePort();
  std::ostringstream http;
  // The fields of log_format qx are in the order ParseLog assigns them to NginxLogLine.
  http << "  types { text/xml xml; application/gml+xml gml; text/plain txt; }\n"
       << "  default_type application/octet-stream;\n"
       << "  log_format qx '$status\\t$body_bytes_sent\\t$sent_http_content_encoding\\t"
          "$http_accept_encoding\\t$http_if_none_match\\t$request_uri';\n"
       << "  access_log " << m_dir.File("access.log") << " qx;\n"
       << "  gzip on;\n  gzip_types text/xml application/gml+xml;\n  gzip_min_length 0;\n"
       << "  gzip_static on;\n"
       << "  server {\n    listen 127.0.0.1:" << m_port << ";\n    root " << root << ";\n"
       << "    location / { }\n"
       << locations << "\n  }\n";
  m_pid = StartNginx(m_dir, http.str(), {m_port});
}

NginxFolderServer::~NginxFolderServer() {
  Stop();
}

void NginxFolderServer::Stop() {
  StopProcess(m_pid);
}

std::string NginxFolderServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

std::vector<NginxLogLine> NginxFolderServer::Log(std::size_t atLeast) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (;;) {
    auto lines = ParseLog(ReadWholeFile(m_dir.File("access.log")));
    // After two seconds, the lines found are returned even when there are fewer than atLeast; with
    // atLeast 0, the first read is returned.
    if (lines.size() >= atLeast || std::chrono::steady_clock::now() > deadline) return lines;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

} // namespace qx::test
