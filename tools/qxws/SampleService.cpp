#include "SampleService.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace qxws {
namespace {

const char* const kCapabilities =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<WMS_Capabilities xmlns=\"http://www.opengis.net/wms\" version=\"1.3.0\">\n"
    "  <Service><Name>WMS</Name><Title>Demo map service</Title>"
    "<MaxWidth>4096</MaxWidth><MaxHeight>4096</MaxHeight></Service>\n"
    "  <Capability><Layer><Title>Demo</Title>\n"
    "    <Layer "
    "queryable=\"1\"><Name>roads</Name><Title>Roads</Title><CRS>EPSG:4326</CRS></Layer>\n"
    "    <Layer "
    "queryable=\"0\"><Name>rivers</Name><Title>Rivers</Title><CRS>EPSG:3857</CRS></Layer>\n"
    "  </Layer></Capability>\n"
    "</WMS_Capabilities>\n";

const char* const kHtmlPage =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>502 Bad Gateway</title></head>"
    "<body><h1>Bad Gateway</h1><p>The map service is not reachable.</p></body></html>\n";

// base64 of "demo:demo-pass"
const char* const kExpectedAuthorization = "Basic ZGVtbzpkZW1vLXBhc3M=";

std::string Response(const char* status, const char* type, const std::string& body,
                     const char* extra = "") {
  return std::string("HTTP/1.1 ") + status + "\r\nContent-Type: " + type +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extra +
         "Connection: close\r\n\r\n" + body;
}

bool ReadHead(int client, std::string& head) {
  char buffer[4096];
  while (head.find("\r\n\r\n") == std::string::npos) {
    pollfd p{client, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0) return false;
    const ssize_t n = recv(client, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    head.append(buffer, static_cast<size_t>(n));
    if (head.size() > std::size_t{64} * 1024) return false;
  }
  return true;
}

void SendAll(int client, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    const ssize_t n = send(client, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

} // namespace

SampleService::~SampleService() {
  Stop();
}

bool SampleService::Start() {
  m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_listener < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(m_listener, 16) != 0 ||
      getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(m_listener);
    m_listener = -1;
    return false;
  }
  m_port = ntohs(address.sin_port);
  m_thread = std::thread([this] { Serve(); });
  return true;
}

void SampleService::Stop() {
  m_stopping = true;
  if (m_thread.joinable()) m_thread.join();
  if (m_listener >= 0) close(m_listener);
  m_listener = -1;
}

void SampleService::Serve() {
  while (!m_stopping) {
    pollfd p{m_listener, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    const int client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    Answer(client);
    close(client);
  }
}

void SampleService::Answer(int client) {
  std::string head;
  if (!ReadHead(client, head)) return;
  const size_t pathStart = head.find(' ') + 1;
  const std::string path = head.substr(pathStart, head.find(' ', pathStart) - pathStart);
  if (path.rfind("/wms", 0) == 0) {
    SendAll(client, Response("200 OK", "text/xml", kCapabilities));
  } else if (path.rfind("/secure", 0) == 0) {
    if (head.find(std::string("Authorization: ") + kExpectedAuthorization) != std::string::npos)
      SendAll(client, Response("200 OK", "text/xml", kCapabilities));
    else
      SendAll(client, Response("401 Unauthorized", "text/plain", "Who are you?\n",
                               "WWW-Authenticate: Basic realm=\"demo maps\"\r\n"));
  } else if (path.rfind("/broken", 0) == 0) {
    SendAll(client, Response("200 OK", "text/html", kHtmlPage));
  } else {
    SendAll(client, Response("404 Not Found", "text/plain", "No such service\n"));
  }
}

} // namespace qxws
