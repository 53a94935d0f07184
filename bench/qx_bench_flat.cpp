// The flat interface's side of the content and FTP benchmarks that
// bench/harness.py runs against curl. Prints "seconds=..." on success.
//
//   qx_bench_flat content URL FILE                    QXGetContentToFile of a GET
//   qx_bench_flat ftp-get PORT USER PASSWORD REMOTE LOCAL   QXGetFtpFile
//   qx_bench_flat ftp-put PORT USER PASSWORD LOCAL REMOTE   QXPutFtpFile

#include <quorvex/flat/QXFlat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kBinary = 2;              // FTP_TRANSFER_TYPE_BINARY
constexpr std::uint32_t kNormalAttributes = 0x80; // FILE_ATTRIBUTE_NORMAL

// One call operator per handle type, so Handle<T> closes each kind of handle with its matching
// call. unique_ptr invokes the deleter only for a non-null pointer.
struct Closer {
  void operator()(CInternetSession* s) const { QXCloseSession(s); }
  void operator()(CHttpConnection* c) const { QXCloseHttpConnection(c); }
  void operator()(CHttpFile* f) const { QXCloseHttpFile(f); }
  void operator()(CFtpConnection* c) const { QXCloseFtpConnection(c); }
};
template <class T> using Handle = std::unique_ptr<T, Closer>;

// On failure prints the library's last error message and returns 1; otherwise prints the seconds
// since start and returns 0.
int Done(bool ok, Clock::time_point start) {
  if (!ok) {
    std::fprintf(stderr, "failed: %s\n", QXGetErrorMessage());
    return 1;
  }
  std::printf("seconds=%.6f\n", std::chrono::duration<double>(Clock::now() - start).count());
  return 0;
}

// The clock starts before URL parsing, so session, connection and request setup are all timed.
// Each step runs only if the previous one produced a handle, and any null handle makes ok false.
// The handles close in reverse order: request, connection, session.
int Content(const char* url, const char* file) {
  const auto start = Clock::now();
  char server[256] = {}, object[2048] = {};
  std::uint32_t service = 0;
  std::uint16_t port = 0;
  if (!QXParseURL(url, &service, server, sizeof server, object, sizeof object, &port))
    return Done(false, start);
  Handle<CInternetSession> session(QXCreateSession(""));
  Handle<CHttpConnection> connection(session ? QXGetHttpConnection(session.get(), server, port)
                                             : nullptr);
  Handle<CHttpFile> request(connection ? QXOpenRequest(connection.get(), QXVerbGet, object)
                                       : nullptr);
  const bool ok =
      request && QXSendSimpleRequest(request.get(), 0) && QXGetContentToFile(request.get(), file);
  return Done(ok, start);
}

// main passes argv shifted by two, so argv[0] is PORT, argv[1] USER and argv[2] PASSWORD. argv[3]
// and argv[4] are source and destination: remote then local for a get, local then remote for a
// put. The host is always 127.0.0.1.
int Ftp(bool get, char** argv) {
  const auto start = Clock::now();
  Handle<CInternetSession> session(QXCreateSession(""));
  Handle<CFtpConnection> connection(
      session ? QXGetFtpConnection(session.get(), "127.0.0.1", argv[1], argv[2],
                                   static_cast<std::uint16_t>(std::atoi(argv[0])))
              : nullptr);
  if (!connection) return Done(false, start);
  const bool ok =
      get ? QXGetFtpFile(connection.get(), argv[3], argv[4], 0, kNormalAttributes, kBinary)
          : QXPutFtpFile(connection.get(), argv[3], argv[4], kBinary);
  return Done(ok, start);
}

} // namespace

// Any other command or argument count prints the usage message and returns 2.
int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "content" && argc == 4) return Content(argv[2], argv[3]);
  if ((command == "ftp-get" || command == "ftp-put") && argc == 7)
    return Ftp(command == "ftp-get", argv + 2);
  std::fprintf(stderr, "usage: see the head of qx_bench_flat.cpp\n");
  return 2;
}
