// The upload benchmark's server: an HTTP/1.1 sink on 127.0.0.1 that reads
// every byte of each request body and answers "stored". Both clients of the
// benchmark post to it, so its cost is the same for both.
//
//   bench_sink PORT-FILE LOG-FILE
//
// Writes the port it listens on to PORT-FILE and one line "BODY <bytes>" per
// request to LOG-FILE; runs until killed. One thread per connection.

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Each serving thread allocates one receive buffer of this size, 1 << 20 = 1048576 bytes, and
// every recv asks for at most that many bytes.
constexpr std::size_t kReceiveBuffer = 1 << 20;

// Serialises the BODY lines from the detached connection threads, so lines from concurrent
// requests never interleave in the log.
std::mutex logLock;
// Opened by main in append mode before any connection is accepted; Serve writes to it only while
// holding logLock.
std::FILE* logFile = nullptr;

// Loops because send may take only part of the text, resuming at the offset already sent. It
// retries after EINTR and returns false on any other error or a zero return. MSG_NOSIGNAL makes a
// write to a closed peer come back as an error instead of raising SIGPIPE.
bool SendAll(int fd, const std::string& text) {
  std::size_t sent = 0;
  while (sent < text.size()) {
    const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// The value of a header in `head` (any case), empty when absent.
std::string HeaderValue(const std::string& head, const char* name) {
  // Only a lowercased copy is searched. It has the same length as head, so an offset found in it
  // also indexes head, and the value is cut from head with its case kept.
  std::string lower = head;
  for (char& c : lower)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The leading CRLF anchors the match to the start of a header line, so a name inside a value or
  // in the request line does not match. For example, "content-length" becomes the key
  // "\r\ncontent-length:".
  const std::string key = std::string("\r\n") + name + ":";
  const auto at = lower.find(key);
  if (at == std::string::npos) return {};
  // Skips blanks after the colon and ends the value at the next CRLF; the last header has one
  // because Serve keeps it in head.
  const auto start = head.find_first_not_of(" \t", at + key.size());
  const auto end = head.find("\r\n", start);
  return head.substr(start, end - start);
}

// Serves the requests of one connection in turn until the peer closes, a receive or send fails, or
// a Transfer-Encoding header arrives. Every exit path closes fd.
void Serve(int fd) {
  std::vector<char> buffer(kReceiveBuffer);
  std::string pending; // bytes received past the last request
  for (;;) {
    std::size_t headEnd;
    // Searches the bytes left over from the previous request before receiving more, so a pipelined
    // request that already arrived is not lost.
    while ((headEnd = pending.find("\r\n\r\n")) == std::string::npos) {
      const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ::close(fd);
        return;
      }
      pending.append(buffer.data(), static_cast<std::size_t>(n));
    }
    // Keeps the header block through its last CRLF (headEnd + 2) for HeaderValue, then drops the
    // block and its blank line (headEnd + 4), so pending starts at the body.
    const std::string head = pending.substr(0, headEnd + 2);
    pending.erase(0, headEnd + 4);
    const std::string length = HeaderValue(head, "content-length");
    if (!HeaderValue(head, "transfer-encoding").empty()) {
      SendAll(fd, "HTTP/1.1 411 Length Required\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      break;
    }
    // Answers before reading the body, because a client that waits for 100 Continue sends nothing
    // until it arrives.
    if (HeaderValue(head, "expect") == "100-continue" &&
        !SendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n"))
      break;
    // Without Content-Length the body is taken as empty; strtoull reads the leading digits, so
    // "4096" leaves 4096 bytes to read.
    unsigned long long left = length.empty() ? 0 : std::strtoull(length.c_str(), nullptr, 10);
    unsigned long long total = 0;
    // Counts the body bytes that arrived with the headers first: with left = 100 and 30 bytes
    // pending, 30 count here and 70 are still received.
    const std::size_t early =
        static_cast<std::size_t>(std::min<unsigned long long>(left, pending.size()));
    total += early;
    left -= early;
    pending.erase(0, early);
    while (left > 0) {
      const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ::close(fd);
        return;
      }
      const auto got = static_cast<unsigned long long>(n);
      // A recv can run past this body into the next request. With got = 50 and left = 20, 20 bytes
      // count and the other 30 go back to pending for the next header search.
      const unsigned long long body = std::min(got, left);
      total += body;
      left -= body;
      if (got > body) pending.append(buffer.data() + body, static_cast<std::size_t>(got - body));
    }
    {
      std::lock_guard<std::mutex> lock(logLock);
      std::fprintf(logFile, "BODY %llu\n", total);
      std::fflush(logFile);
    }
    // Content-Length 6 is the length of "stored"; the connection stays open for the next request.
    if (!SendAll(fd,
                 "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 6\r\n\r\nstored"))
      break;
  }
  ::close(fd);
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bench_sink PORT-FILE LOG-FILE\n");
    return 2;
  }
  logFile = std::fopen(argv[2], "a");
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (!logFile || listener < 0) return 1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // Port 0, left by the value-initialisation, lets the kernel choose a free port; getsockname then
  // reads the chosen port back into address.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::listen(listener, 64) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    return 1;
  {
    // Writing to a temporary beside PORT-FILE and renaming it means a reader polling PORT-FILE
    // sees either no file or the whole number, never a partial one.
    const std::string temporary = std::string(argv[1]) + ".part";
    std::ofstream(temporary) << ntohs(address.sin_port) << "\n";
    std::rename(temporary.c_str(), argv[1]);
  }
  for (;;) {
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // An interrupted or aborted accept only skips that attempt; any other error ends the server
      // with status 1.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return 1;
    }
    // Detached, because main never joins; the thread owns fd and closes it on every path.
    std::thread(Serve, fd).detach();
  }
}
