// The soak: one host-like loop of many exchanges in one process, through
// WebCommunicate and the flat interface, one in ten of them a fault, against
// the scripted test server of tests/servers. Prints name=value figures for
// bench/harness.py: resident memory and open descriptors after the warm-up
// and at the end, temporary files left, and how many exchanges ended as they
// should.
//
// Usage: qx_bench_soak [EXCHANGES [WARMUP]]   (20000 and 1000)

#include "OwnedHandles.h"
#include "TestServers.h"

#include <quorvex/flat/QXFlat.h>
#include <quorvex/frame/ErrorFrame.h>
#include <quorvex/platform/Registry.h>
#include <quorvex/transport/WebCommunicate.h>
#include <quorvex/xmldoc/QXXmlDocument.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include <unistd.h>

using namespace qx::test;
namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kTileSize = 64 * 1024;
constexpr int kReceiveTimeoutMs = 200;
constexpr int kStallMs = 1000;
const char kDocument[] = "<?xml version=\"1.0\"?><Capabilities version=\"1.3.0\"/>";

Route Xml(const std::string& path, const std::string& body = kDocument) {
  return DocumentRoute(path, body);
}

std::vector<Route> Routes() {
  Route tile;
  tile.path = "/tile";
  tile.headers = {{"Content-Type", "image/png"}};
  tile.bodySize = kTileSize;
  Route insert = Xml("/features", "<?xml version=\"1.0\"?><Inserted/>");
  insert.method = "POST";
  Route reset;
  reset.path = "/reset";
  reset.bodySize = 256 * 1024;
  reset.dropAfterBytes = 8192;
  reset.reset = true;
  Route busy;
  busy.path = "/busy";
  busy.status = 503;
  busy.body = "try again later";
  Route stall = Xml("/stall");
  stall.delayBeforeHeadersMs = kStallMs;
  Route html;
  html.path = "/html";
  html.headers = {{"Content-Type", "text/html"}};
  // A maintenance page where a document was expected; not XML (an open <br>).
  html.body = "<!DOCTYPE html><html><head><title>Maintenance</title></head>"
              "<body><p>Back at noon.<br></body></html>";
  return {Xml("/capabilities"), tile, insert, reset, busy, stall, html};
}

long ResidentKiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

int OpenDescriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd"))
    ++count;
  return count - 1; // the iterator's own
}

int reportsSeen = 0;
void CountReport(const wchar_t*) {
  ++reportsSeen;
}

class Soak {
public:
  Soak(TestHttpServer& server, const std::string& work) : m_server(server), m_work(work) {
    m_session.reset(QXCreateSessionFull("qx-soak", 1, 1, nullptr, nullptr, 0));
    m_impatient.reset(QXCreateSessionFull("qx-soak", 1, 1, nullptr, nullptr, 0));
    if (!m_session || !m_impatient) throw std::runtime_error("no session");
    QXSetSessionTimeout(m_impatient.get(), 0, 0, kReceiveTimeoutMs);
    m_capabilities.reset(
        WebCommunicate::Create(server.WUrl("/capabilities").c_str(), m_session.get(), true));
    if (!m_capabilities) throw std::runtime_error("no WebCommunicate");
    std::ofstream(Path("insert.xml"))
        << "<?xml version=\"1.0\"?><Insert>" << std::string(8000, 'x') << "</Insert>";
  }

  // Runs exchange `i`; true when it ended as it should.
  bool Exchange(int i) {
    if (i % 10 == 9) {
      switch ((i / 10) % 4) {
      case 0:
        ++m_faults["reset"];
        return !GetFile("/reset", "broken.bin");
      case 1:
        ++m_faults["503"];
        return Refused("/busy", WebCommunicate::RequestFailed);
      case 2:
        ++m_faults["stall"];
        return Stalls();
      default:
        ++m_faults["html"];
        return Refused("/html", WebCommunicate::RequestSucceeded);
      }
    }
    switch (i % 10) {
    case 0:
    case 3:
    case 6:
      return KeptObjectDocument();
    case 1:
    case 4:
    case 7:
      return GetFile("/tile", "tile.png") && fs::file_size(Path("tile.png")) == kTileSize;
    case 8:
      return Insert();
    default:
      return FlatDocument();
    }
  }

  // As a host does after each exchange: collect the reports, then clear them.
  void CollectErrors() {
    if (WebServiceClientFactory::ReportErrors(CountReport)) WebServiceClientFactory::ClearErrors();
  }

  const std::map<std::string, int>& Faults() const { return m_faults; }

private:
  std::string Path(const char* name) const { return m_work + "/" + name; }

  bool KeptObjectDocument() {
    QXXmlDocument* document = nullptr;
    const bool ok = m_capabilities->GetDocument(L"", document, nullptr, nullptr);
    const std::unique_ptr<QXXmlDocument> owned(document);
    return ok && owned;
  }

  // A new object for the exchange, as a host does for a one-off request;
  // true when no document comes back and the request ends with `expected`
  // (a 503 fails the request; an HTML page is a request that succeeded with
  // a body that is refused).
  bool Refused(const char* path, WebCommunicate::eRequestStatus expected) {
    WebHandle web(WebCommunicate::Create(m_server.WUrl(path).c_str(), m_session.get(), true));
    QXXmlDocument* document = nullptr;
    auto status = WebCommunicate::RequestSucceeded;
    const bool ok = web && web->GetDocument(L"", document, nullptr, &status);
    const std::unique_ptr<QXXmlDocument> owned(document);
    const bool refused = web && !ok && !owned && status == expected;
    if (!refused && m_notes++ < 5)
      std::fprintf(stderr, "%s: not refused as expected (%s, status %d)\n", path,
                   ok ? "true" : "false", static_cast<int>(status));
    return refused;
  }

  bool GetFile(const char* path, const char* file) {
    WebHandle web(WebCommunicate::Create(m_server.WUrl(path).c_str(), m_session.get(), true));
    return web && web->GetToFile(L"", Widen(Path(file)).c_str(), nullptr, nullptr);
  }

  bool Insert() {
    WebHandle web(
        WebCommunicate::Create(m_server.WUrl("/features").c_str(), m_session.get(), true));
    return web &&
           web->PostFile(Widen(Path("insert.xml")).c_str(), Widen(Path("inserted.xml")).c_str(),
                         nullptr, nullptr) &&
           fs::file_size(Path("inserted.xml")) > 0;
  }

  bool FlatDocument() {
    ConnectionHandle connection(
        QXGetHttpConnection(m_session.get(), "127.0.0.1", static_cast<uint16_t>(m_server.Port())));
    if (!connection) return false;
    RequestHandle request(QXOpenRequest(connection.get(), QXVerbGet, "/capabilities"));
    if (!request || !QXSendSimpleRequest(request.get(), 1)) return false;
    uint32_t status = 0;
    if (!QXQueryInfoStatusCode(request.get(), &status) || status != 200) return false;
    ContentHandle content(QXGetContent(request.get()));
    return content && std::string(QXGetContentString(content.get()),
                                  QXGetContentLen(content.get())) == kDocument;
  }

  // The flat request gives up after the receive time-out with 12002.
  bool Stalls() {
    ConnectionHandle connection(QXGetHttpConnection(m_impatient.get(), "127.0.0.1",
                                                    static_cast<uint16_t>(m_server.Port())));
    if (!connection) return false;
    RequestHandle request(QXOpenRequest(connection.get(), QXVerbGet, "/stall"));
    return request && !QXSendSimpleRequest(request.get(), 1) && QXGetErrorCode() == 12002;
  }

  TestHttpServer& m_server;
  std::string m_work;
  SessionHandle m_session, m_impatient;
  WebHandle m_capabilities;
  std::map<std::string, int> m_faults;
  int m_notes = 0;
};

int Run(int exchanges, int warmup) {
  // The module's temporary files go to a directory of our own, so that one
  // left behind is seen.
  const TempDir work;
  TestHttpServer server; // its own files are not the module's
  server.SetRoutes(Routes());
  const std::string temp = work.File("tmp");
  fs::create_directory(temp);
  setenv("TMPDIR", temp.c_str(), 1);

  // Retries off: a 503 is one exchange, not three.
  std::ofstream(work.File("host.reg")) << "Windows Registry Editor Version 5.00\r\n\r\n"
                                          "[HKEY_CURRENT_USER\\Software\\Quorvex\\Soak]\r\n"
                                          "\"RequestRetries\"=dword:00000000\r\n";
  QXBindRegistryFile(HKEY_CURRENT_USER, Widen(work.File("host.reg")).c_str());
  SetZelRegKey(HKEY_CURRENT_USER, L"Software\\Quorvex\\Soak");

  Soak soak(server, work.Path());

  long rssWarm = 0;
  int fdsWarm = 0;
  int asExpected = 0;
  int firstUnexpected = -1;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < exchanges; ++i) {
    if (soak.Exchange(i))
      ++asExpected;
    else if (firstUnexpected < 0)
      firstUnexpected = i;
    soak.CollectErrors();
    if (i + 1 == warmup) {
      rssWarm = ResidentKiB();
      fdsWarm = OpenDescriptors();
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const long rssEnd = ResidentKiB();
  const int fdsEnd = OpenDescriptors();
  int tempLeft = 0;
  for (const auto& entry : fs::directory_iterator(temp)) {
    ++tempLeft;
    std::fprintf(stderr, "left behind: %s\n", entry.path().filename().c_str());
  }

  std::printf("exchanges=%d as_expected=%d first_unexpected=%d reports=%d seconds=%.1f\n",
              exchanges, asExpected, firstUnexpected, reportsSeen, seconds);
  for (const auto& [name, count] : soak.Faults())
    std::printf("fault_%s=%d ", name.c_str(), count);
  std::printf("\nrss_warm_kib=%ld rss_end_kib=%ld fds_warm=%d fds_end=%d temp_left=%d\n", rssWarm,
              rssEnd, fdsWarm, fdsEnd, tempLeft);
  QXBindRegistryFile(HKEY_CURRENT_USER, nullptr);
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  try {
    const int exchanges = argc > 1 ? std::atoi(argv[1]) : 20000;
    const int warmup = argc > 2 ? std::atoi(argv[2]) : 1000;
    if (exchanges <= warmup || warmup <= 0) {
      std::fprintf(stderr, "usage: qx_bench_soak [EXCHANGES [WARMUP]], EXCHANGES > WARMUP > 0\n");
      return 2;
    }
    return Run(exchanges, warmup);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "soak: %s\n", e.what());
    return 1;
  }
}
