/*
 * Runs qx_token_server.py on a free loopback port and reads back what it logged. The constructor
 * passes the log path, the port file and the token lifetime, then waits for the port through
 * WaitForPortFile. Requests parses the log as one JSON object per line, and CountOf and the header
 * lookups work on that result. RevokeTokens calls the server's control endpoint with libcurl.
 */
#include "TokenServer.h"

#include "ServerProcess.h"

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <sstream>
#include <stdexcept>

#include <strings.h>

namespace qx::test {

TokenServer::TokenServer(double lifeSeconds) {
  // std::to_string of a double gives six decimals, so the default 2.0 reaches the script as
  // "2.000000".
  m_pid = SpawnProcess({"python3", std::string(QX_TEST_SERVERS_DIR) + "/qx_token_server.py",
                        "--log", m_dir.File("requests.log"), "--port-file", m_dir.File("port"),
                        "--life", std::to_string(lifeSeconds)},
                       m_dir.File("server.out"));
  m_port = WaitForPortFile(m_pid, m_dir.File("port"), m_dir.File("server.out"), "the token server");
}

TokenServer::~TokenServer() {
  StopProcess(m_pid);
}

std::optional<std::string> TokenServer::Logged::Header(const std::string& name) const {
  for (const auto& [n, v] : headers)
    if (strcasecmp(n.c_str(), name.c_str()) == 0) return v;
  return std::nullopt;
}

std::string TokenServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

// Rereads the whole log on every call; blank lines are skipped, and a line that is not valid JSON
// makes nlohmann::json::parse throw.
std::vector<TokenServer::Logged> TokenServer::Requests() const {
  std::vector<Logged> out;
  std::istringstream lines(ReadWholeFile(m_dir.File("requests.log")));
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) continue;
    const auto json = nlohmann::json::parse(line);
    Logged logged;
    logged.method = json["method"];
    logged.path = json["path"];
    logged.query = json["query"];
    logged.body = json["body"];
    for (const auto& [name, value] : json["headers"].items())
      logged.headers.emplace_back(name, value.get<std::string>());
    out.push_back(std::move(logged));
  }
  return out;
}

int TokenServer::CountOf(const std::string& path) const {
  int count = 0;
  for (const auto& r : Requests())
    count += r.path == path ? 1 : 0;
  return count;
}

void TokenServer::RevokeTokens() const {
  // The unique_ptr runs curl_easy_cleanup on every exit path, including the throw below.
  const std::unique_ptr<CURL, void (*)(CURL*)> easy(curl_easy_init(), curl_easy_cleanup);
  const std::string url = Url("/control/revoke");
  curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
  // "*" exempts every host from a proxy, so proxy variables that tests set do not redirect this
  // call.
  curl_easy_setopt(easy.get(), CURLOPT_NOPROXY, "*");
  curl_easy_setopt(
      easy.get(), CURLOPT_WRITEFUNCTION,
      +[](char*, std::size_t size, std::size_t count, void*) { return size * count; });
  if (curl_easy_perform(easy.get()) != CURLE_OK)
    throw std::runtime_error("the token server's revoke failed");
}

} // namespace qx::test
