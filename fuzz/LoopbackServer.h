#pragma once

// A loopback HTTP server inside the fuzzing process, for targets that reach
// their parser through the transport: every request is answered with the
// bytes set last.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace fuzz {

// Serves one keep-alive connection at a time, each request with the answer
// set last.
class LoopbackServer {
public:
  LoopbackServer() {
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&addr), length) != 0 ||
        ::listen(m_listener, 8) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
      std::perror("loopback server");
      std::abort();
    }
    m_port = ntohs(addr.sin_port);
    std::thread([this] { Serve(); }).detach();
  }
  int Port() const { return m_port; }
  void SetAnswer(std::string answer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answer = std::move(answer);
  }

private:
  void Serve() {
    for (;;) {
      const int connection = ::accept(m_listener, nullptr, nullptr);
      if (connection < 0) continue;
      std::string pending;
      char buffer[4096];
      for (;;) {
        const auto end = pending.find("\r\n\r\n");
        if (end != std::string::npos) {
          pending.erase(0, end + 4);
          std::string answer;
          {
            std::lock_guard<std::mutex> lock(m_mutex);
            answer = m_answer;
          }
          if (!SendAll(connection, answer)) break;
          continue;
        }
        const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        pending.append(buffer, static_cast<std::size_t>(n));
      }
      ::close(connection);
    }
  }
  static bool SendAll(int connection, std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  int m_listener = -1;
  int m_port = 0;
  std::mutex m_mutex;
  std::string m_answer;
};

// A whole 200 answer: `type` as Content-Type (none when empty), then `body`.
inline std::string Answer200(std::string type, std::string_view body) {
  std::erase_if(type, [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
  while (!type.empty() && (type.front() == ' ' || type.front() == '\t'))
    type.erase(0, 1);
  std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  if (!type.empty()) answer += "Content-Type: " + type + "\r\n";
  answer += "\r\n";
  answer += body;
  return answer;
}

} // namespace fuzz
