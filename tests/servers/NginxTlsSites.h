#pragma once

// nginx serving HTTPS sites on free ports of 127.0.0.1, each with one of the
// test certificates: a real TLS server for the certificate and protocol
// checks. Started by the constructor, stopped by the destructor; failures to
// start throw std::runtime_error.

#include "TestServers.h"

#include <sys/types.h>

#include <string>
#include <vector>

namespace qx::test {

struct NginxSite {
  TlsCert cert = TlsCert::Good;
  std::string protocols = "TLSv1.2 TLSv1.3"; // nginx's ssl_protocols
  std::string ciphers;                       // ssl_ciphers; empty: nginx's default
  // nginx location blocks; "@PORT<n>@" stands for the port of site n.
  std::string locations = "location / { return 200 \"hello\"; }";
  bool http2 = false; // offers HTTP/2 (ALPN h2)
};

class NginxTlsSites {
public:
  explicit NginxTlsSites(std::vector<NginxSite> sites);
  ~NginxTlsSites();
  NginxTlsSites(const NginxTlsSites&) = delete;
  NginxTlsSites& operator=(const NginxTlsSites&) = delete;

  int Port(std::size_t site) const { return m_ports.at(site); }
  // "https://host:port" + path of a site.
  std::string Url(std::size_t site, const std::string& path = "/",
                  const std::string& host = "127.0.0.1") const;
  // The requests a site answered, one "METHOD URI" each, in order; waits up
  // to two seconds for at least `atLeast` of them.
  std::vector<std::string> Requests(std::size_t site, std::size_t atLeast = 0) const;
  // The distinct TCP connections of those requests.
  std::size_t Connections(std::size_t site, std::size_t requests) const;

private:
  TempDir m_dir;
  std::vector<int> m_ports;
  pid_t m_pid = -1;
};

} // namespace qx::test
