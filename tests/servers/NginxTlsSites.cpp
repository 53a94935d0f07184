/*
 * Runs one nginx process serving several TLS sites. All ports are taken first, so any site's
 * locations can name any other site's port. Each site then gets a server block with its
 * certificate, protocols, optional ciphers and two access logs: one of request lines and one of
 * nginx's connection serial numbers. Requests and Connections read those logs back.
 */
#include "NginxTlsSites.h"

#include "NginxProcess.h"
#include "ServerProcess.h"

#include <chrono>
#include <set>
#include <sstream>
#include <thread>

namespace qx::test {
namespace {

std::string WithPorts(std::string text, const std::vector<int>& ports) {
  for (std::size_t i = 0; i < ports.size(); ++i) {
    const std::string mark = "@PORT" + std::to_string(i) + "@";
    for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at))
      text.replace(at, mark.size(), std::to_string(ports[i]));
  }
  return text;
}

} // namespace

NginxTlsSites::NginxTlsSites(std::vector<NginxSite> sites) {
  for (std::size_t i = 0; i < sites.size(); ++i)
    m_ports.push_back(FreePort());
  const std::string dir = m_dir.Path();
  std::ostringstream http;
  http << "  log_format qx '$request_method $request_uri';\n";
  http << "  log_format qxconnection '$connection';\n";
  for (std::size_t i = 0; i < sites.size(); ++i) {
    const NginxSite& site = sites[i];
    const auto [cert, key] = CertificateFiles(site.cert);
    http << "  server {\n    listen 127.0.0.1:" << m_ports[i] << " ssl"
         << (site.http2 ? " http2" : "") << ";\n"
         << "    access_log " << dir << "/site" << i << ".log qx;\n"
         << "    access_log " << dir << "/site" << i << ".connections.log qxconnection;\n"
         << "    ssl_certificate " << cert << ";\n    ssl_certificate_key " << key << ";\n"
         << "    ssl_protocols " << site.protocols << ";\n";
    if (!site.ciphers.empty()) http << "    ssl_ciphers " << site.ciphers << ";\n";
    http << "    " << WithPorts(site.locations, m_ports) << "\n  }\n";
  }
  m_pid = StartNginx(m_dir, http.str(), m_ports);
}

NginxTlsSites::~NginxTlsSites() {
  StopProcess(m_pid);
}

std::string NginxTlsSites::Url(std::size_t site, const std::string& path,
                               const std::string& host) const {
  return "https://" + host + ":" + std::to_string(Port(site)) + path;
}

std::vector<std::string> NginxTlsSites::Requests(std::size_t site, std::size_t atLeast) const {
  // nginx writes a request's log line after its answer has gone out.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (;;) {
    std::istringstream in(ReadWholeFile(m_dir.File("site" + std::to_string(site) + ".log")));
    std::vector<std::string> lines;
    // Empty lines are dropped, so a trailing newline adds no request.
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) lines.push_back(line);
    if (lines.size() >= atLeast || std::chrono::steady_clock::now() >= deadline) return lines;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::size_t NginxTlsSites::Connections(std::size_t site, std::size_t requests) const {
  // Waits through Requests for that many request lines before reading the connection log, which
  // nginx fills for the same requests.
  Requests(site, requests);
  std::istringstream in(
      ReadWholeFile(m_dir.File("site" + std::to_string(site) + ".connections.log")));
  // Counts distinct $connection values: three requests logged as 5, 5, 7 make two connections.
  std::set<std::string> connections;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) connections.insert(line);
  return connections.size();
}

} // namespace qx::test
