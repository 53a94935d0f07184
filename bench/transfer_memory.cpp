// Peak memory of 1 GiB transfers: a download with GetToFile and an upload
// with PostFile through the scripted test server on 127.0.0.1. The transport
// streams both in small blocks, so the process's peak resident size must
// stay far below the body's size. Prints the figures; exits non-zero when a
// transfer fails or the peak reaches 64 MiB.

#include <quorvex/transport/WebCommunicate.h>
#include <quorvex/utility/Tovek.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawnp so that the Python server starts with this process's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// 1 << 30 is 1,073,741,824 bytes. The server generates this many bytes at /big, and both checks in
// main expect this count.
constexpr std::uint64_t kBodySize = 1ull << 30;
// ru_maxrss is reported in KiB on Linux, so 64 * 1024 here means 64 MiB. main passes only when the
// peak is strictly below it.
constexpr long kLimitKiB = 64 * 1024;

// ru_maxrss is a high-water mark, so each reading is the peak up to that moment. RUSAGE_SELF
// leaves out child processes, so the Python server's memory is not counted.
long PeakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

std::wstring Wide(const std::string& text) {
  return Tovek::StringToWString(text.c_str());
}

// A private directory, removed with everything in it.
class WorkDir {
public:
  // mkdtemp fills in the XXXXXX in place. An unset or empty TMPDIR falls back to /tmp. On failure
  // m_path stays empty, so Ok() is false and the destructor removes nothing.
  WorkDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/qx-bench-XXXXXX";
    if (mkdtemp(pattern.data())) m_path = pattern;
  }
  ~WorkDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    if (!m_path.empty()) fs::remove_all(m_path, ec);
  }
  bool Ok() const { return !m_path.empty(); }
  std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
  std::string m_path;
};

// The scripted server, serving a generated body of kBodySize bytes at /big and
// taking any POST at /sink.
class BodyServer {
public:
  // The route file tells the server to serve kBodySize generated bytes at /big and to answer POSTs
  // at /sink. The server reports its bound port through portFile.
  explicit BodyServer(const WorkDir& dir) {
    std::ofstream(dir.File("routes.json"))
        << "{\"routes\":[{\"path\":\"/big\",\"body_size\":" << kBodySize
        << ",\"headers\":[[\"Content-Type\",\"application/octet-stream\"]]},"
           "{\"path\":\"/sink\",\"method\":\"POST\",\"body\":\"stored\"}]}\n";
    const std::string script = std::string(QX_TEST_SOURCE_DIR) + "/servers/qx_test_server.py";
    const std::string routes = dir.File("routes.json"), log = dir.File("requests.log"),
                      portFile = dir.File("port");
    std::vector<std::string> args = {"python3", script, "--routes",    routes,
                                     "--log",   log,    "--port-file", portFile};
    std::vector<char*> argv;
    // argv points into the strings in args, so args must stay alive until posix_spawnp returns.
    // The trailing nullptr ends the list.
    for (auto& arg : args)
      argv.push_back(arg.data());
    argv.push_back(nullptr);
    // posix_spawnp looks up python3 on PATH. On failure m_pid is -1 and m_port stays 0, which main
    // reports as a server that did not start.
    if (posix_spawnp(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
      m_pid = -1;
      return;
    }
    // Polls every 20 ms for at most 15 s. If the port file never appears, the read below fails and
    // m_port stays 0.
    const auto deadline = Clock::now() + std::chrono::seconds(15);
    while (!fs::exists(portFile) && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ifstream(portFile) >> m_port;
  }
  ~BodyServer() {
    if (m_pid <= 0) return;
    // Waiting after SIGTERM reaps the child, and it finishes before the WorkDir holding its log is
    // removed.
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
  }
  int Port() const { return m_port; }

private:
  pid_t m_pid = -1;
  int m_port = 0;
};

// Bytes of the last request body that the server logged.
std::uint64_t LastBodyLogged(const std::string& log) {
  // Keeps the number from the last line that starts with "BODY ". For example, "BODY 1073741824"
  // gives 1073741824. With no such line, or no log at all, it returns 0.
  std::ifstream in(log);
  std::uint64_t bytes = 0;
  for (std::string line; std::getline(in, line);)
    if (line.rfind("BODY ", 0) == 0) std::istringstream(line.substr(5)) >> bytes;
  return bytes;
}

struct ReleaseWeb {
  // WebCommunicate objects are given back through Release, not delete.
  void operator()(WebCommunicate* web) const { web->Release(); }
};

bool Transfer(const char* what, const std::function<bool()>& run, std::uint64_t bytes) {
  const auto start = Clock::now();
  const bool ok = run();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // MB/s is decimal. For example, 1 GiB in 4.0 s prints 268 MB/s.
  std::printf("%-9s %s  %llu bytes in %.1f s (%.0f MB/s), peak RSS so far %ld KiB\n", what,
              ok ? "ok    " : "FAILED", static_cast<unsigned long long>(bytes), seconds,
              bytes / seconds / 1e6, PeakKiB());
  return ok;
}

} // namespace

int main() {
  WorkDir dir;
  // Setup failures exit with 2. Failed transfers or a peak at or over the limit exit with 1.
  if (!dir.Ok()) return 2;
  // Declared after dir, so it is destroyed first and the server stops before its directory is
  // removed.
  BodyServer server(dir);
  if (!server.Port()) {
    std::fprintf(stderr, "the test server did not start\n");
    return 2;
  }
  const std::string base = "http://127.0.0.1:" + std::to_string(server.Port());
  const std::string file = dir.File("body.bin");
  // A baseline, so the later figures show what the transfers added.
  std::printf("peak RSS at start %ld KiB\n", PeakKiB());

  std::unique_ptr<WebCommunicate, ReleaseWeb> download(
      WebCommunicate::Create(Wide(base + "/big").c_str(), nullptr, true));
  std::unique_ptr<WebCommunicate, ReleaseWeb> upload(
      WebCommunicate::Create(Wide(base + "/sink").c_str(), nullptr, true));
  if (!download || !upload) return 2;

  bool ok = Transfer(
      "GetToFile", [&] { return download->GetToFile(L"", Wide(file).c_str(), nullptr, nullptr); },
      kBodySize);
  std::error_code ec;
  // With an error_code, file_size returns the all-ones value instead of throwing, so a missing
  // file fails the comparison.
  ok = ok && fs::file_size(file, ec) == kBodySize;
  // The downloaded file is the upload's body.
  ok = Transfer(
           "PostFile",
           [&] {
             // The upload's response is written to "answer" in the work directory.
             return upload->PostFile(Wide(file).c_str(), Wide(dir.File("answer")).c_str(), nullptr,
                                     nullptr);
           },
           kBodySize) &&
       ok;
  const std::uint64_t received = LastBodyLogged(dir.File("requests.log"));
  std::printf("server received %llu bytes\n", static_cast<unsigned long long>(received));
  // This checks the count the server itself logged, not only what the client reported.
  ok = ok && received == kBodySize;

  // Since ru_maxrss never drops, this one reading covers both transfers.
  const long peak = PeakKiB();
  std::printf("peak RSS %ld KiB (%.1f MiB); goal: under %ld KiB\n", peak, peak / 1024.0, kLimitKiB);
  if (!ok) std::printf("a transfer failed\n");
  return ok && peak < kLimitKiB ? 0 : 1;
}
