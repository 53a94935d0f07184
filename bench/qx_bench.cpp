// The library's side of the benchmarks that bench/harness.py runs against
// their references. Each command does one job and prints one line of
// "name=value" fields; the harness measures the process's time and peak
// memory itself.
//
//   qx_bench download URL FILE        GetToFile of URL into FILE
//   qx_bench upload URL FILE          PostFile of FILE to URL
//   qx_bench small-requests URL N     N GetDocument calls on one WebCommunicate
//   qx_bench xml-load FILE            QXXmlDocument::LoadFile
//   qx_bench reader-walk N            walk N features of a loaded document
//   qx_bench server-list N DIR        add, save, reopen, iterate, find N servers
//   qx_bench make-gml FILE BYTES      write a GML feature collection of about BYTES
//   qx_bench get-file URL FILE compressed|plain
//                                     GetToFile with compressed answers offered or not
//   qx_bench revalidate URL DIR       two GetDocument calls with the response cache in DIR
//   qx_bench get-document URL [N]     one GetDocument; with N, up to N retries of a busy server
//   qx_bench batch LIST DIR N         one WebBatch of the URLs in LIST (one a line), each into
//                                     a file of DIR, at most N connections per host
//   qx_bench channels URL N new|one   N GetDocument calls, each on a new WebCommunicate or all
//                                     on one
//   qx_bench threads URL T N DIR      T threads, each with its own WebCommunicate, N GetToFile
//                                     calls each into a file of DIR

#include <quorvex/frame/ErrorFrame.h>
#include <quorvex/platform/Registry.h>
#include <quorvex/servers/WebServerInfo.h>
#include <quorvex/servers/WebServerList.h>
#include <quorvex/transport/WebBatch.h>
#include <quorvex/transport/WebCommunicate.h>
#include <quorvex/utility/Tovek.h>
#include <quorvex/xml/XmlReader.h>
#include <quorvex/xmldoc/QXXmlDocument.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Every path, URL and query passed to the library goes through this conversion to a wide string.
std::wstring Wide(const char* text) {
  return Tovek::StringToWString(text);
}

// Wall-clock seconds since start, read from the steady clock, so changes to the system clock do
// not affect the result.
double Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The peak resident size of this program alone: getrusage's maximum would
// include the forking parent's size, which survives exec.
long PeakKiB() {
  // Returns 0 when the status file cannot be opened or has no VmHWM line.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> status(std::fopen("/proc/self/status", "r"),
                                                         &std::fclose);
  char line[256];
  long kib = 0;
  while (status && std::fgets(line, sizeof line, status.get()))
    if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
  return kib;
}

// The resident size now.
long ResidentKiB() {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> status(std::fopen("/proc/self/status", "r"),
                                                         &std::fclose);
  char line[256];
  long kib = 0;
  while (status && std::fgets(line, sizeof line, status.get()))
    if (std::sscanf(line, "VmRSS: %ld kB", &kib) == 1) break;
  return kib;
}

// User plus system CPU time of this process; for example 1 s and 250000 µs give 1.25. ServerList
// uses it so that time spent waiting is not counted.
double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Deleter for library objects that are freed with Release instead of delete; it ignores null.
struct ReleaseObject {
  template <class T> void operator()(T* object) const {
    if (object) object->Release();
  }
};
using WebPtr = std::unique_ptr<WebCommunicate, ReleaseObject>;

// Returns an empty pointer when Create gives null, and every caller checks for that.
WebPtr OpenWeb(const char* url) {
  return WebPtr(WebCommunicate::Create(Wide(url).c_str(), nullptr, true));
}

// Writes each collected report to stderr with a "report:" prefix; it is called only on failure
// paths.
void PrintReports() {
  WebServiceClientFactory::ReportErrors(
      [](const wchar_t* text) { std::fprintf(stderr, "report: %ls\n", text); });
}

// The clock starts after OpenWeb, so only the transfer is timed. The first argument, which other
// commands fill with a query such as "?n=3", is empty here.
int Download(const char* url, const char* file) {
  const auto web = OpenWeb(url);
  const auto start = Clock::now();
  if (!web || !web->GetToFile(L"", Wide(file).c_str(), nullptr, nullptr)) {
    PrintReports();
    return 1;
  }
  std::printf("seconds=%.6f peak_kib=%ld\n", Since(start), PeakKiB());
  return 0;
}

// Timed the same way as Download; PostFile sends FILE to the URL given to OpenWeb.
int Upload(const char* url, const char* file) {
  const auto web = OpenWeb(url);
  const auto start = Clock::now();
  if (!web || !web->PostFile(Wide(file).c_str(), nullptr, nullptr, nullptr)) {
    PrintReports();
    return 1;
  }
  std::printf("seconds=%.6f peak_kib=%ld\n", Since(start), PeakKiB());
  return 0;
}

// One WebCommunicate serves every request. Each request uses its own query, "?n=0", "?n=1" and so
// on. The caller owns the returned document and deletes it after each call. A count of zero or
// less makes no request and prints a near-zero time.
int SmallRequests(const char* url, int count) {
  const auto web = OpenWeb(url);
  if (!web) return 1;
  const auto start = Clock::now();
  for (int i = 0; i < count; ++i) {
    QXXmlDocument* raw = nullptr;
    const std::wstring query = L"?n=" + std::to_wstring(i);
    if (!web->GetDocument(query.c_str(), raw, nullptr, nullptr)) {
      PrintReports();
      return 1;
    }
    delete raw;
  }
  std::printf("seconds=%.6f\n", Since(start));
  return 0;
}

// A mode other than "new" or "one" returns 2, the usage status. In "one" mode the single object is
// created before the clock starts. In "new" mode each iteration creates its own object inside the
// timed loop and releases it when own goes out of scope, so both costs are measured.
int Channels(const char* url, int count, const std::string& mode) {
  if (mode != "new" && mode != "one") return 2;
  WebPtr shared = mode == "one" ? OpenWeb(url) : nullptr;
  const auto start = Clock::now();
  for (int i = 0; i < count; ++i) {
    const WebPtr own = shared ? nullptr : OpenWeb(url);
    WebCommunicate* web = shared ? shared.get() : own.get();
    QXXmlDocument* raw = nullptr;
    const std::wstring query = L"?n=" + std::to_wstring(i);
    if (!web || !web->GetDocument(query.c_str(), raw, nullptr, nullptr)) {
      PrintReports();
      return 1;
    }
    delete raw;
  }
  std::printf("seconds=%.6f\n", Since(start));
  return 0;
}

// Each thread opens its own WebCommunicate and overwrites its own file, tile<t>.bin, on every
// call. The clock covers thread start-up and OpenWeb as well as the transfers. Reports are printed
// only after every thread has joined.
int Threads(const char* url, int threads, int count, const char* dir) {
  std::vector<std::thread> running;
  // Each thread writes only its own element. Plain ints give every element its own memory
  // location, which a packed vector<bool> would not.
  std::vector<int> failed(static_cast<std::size_t>(threads), 0);
  const auto start = Clock::now();
  for (int t = 0; t < threads; ++t) {
    running.emplace_back([&, t] {
      const auto web = OpenWeb(url);
      const std::wstring file = Wide(dir) + L"/tile" + std::to_wstring(t) + L".bin";
      for (int i = 0; i < count && web; ++i) {
        const std::wstring query = L"?t=" + std::to_wstring(t) + L"&n=" + std::to_wstring(i);
        if (!web->GetToFile(query.c_str(), file.c_str(), nullptr, nullptr)) {
          failed[static_cast<std::size_t>(t)] = 1;
          return;
        }
      }
      // A thread whose OpenWeb failed skips the loop entirely and is marked as failed here.
      if (!web) failed[static_cast<std::size_t>(t)] = 1;
    });
  }
  for (auto& thread : running)
    thread.join();
  for (const int f : failed)
    if (f) {
      PrintReports();
      return 1;
    }
  std::printf("seconds=%.6f\n", Since(start));
  return 0;
}

// A load that returns true but sets parseError also counts as a failure. Failure prints neither
// output nor reports.
int XmlLoad(const char* file) {
  const std::unique_ptr<QXXmlDocument> document(QXXmlDocument::Create());
  bool parseError = false;
  const auto start = Clock::now();
  if (!document || !document->LoadFile(Wide(file).c_str(), parseError, nullptr, false) ||
      parseError)
    return 1;
  std::printf("seconds=%.6f\n", Since(start));
  return 0;
}

// The features of a GML-like collection, as reader-walk and xml-load use them.
const char kHead[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<wfs:FeatureCollection xmlns:wfs=\"http://www.opengis.net/wfs\" "
                     "xmlns:gml=\"http://www.opengis.net/gml\" xmlns:app=\"urn:bench:app\">\n";
// MakeGml and ReaderWalk write this after the last feature, closing the root element that kHead
// opens.
const char kTail[] = "</wfs:FeatureCollection>\n";

// Builds one feature from i. The id and name use i itself, the area uses i % 9973, and the four
// coordinate pairs use i % 89. The ring ends on the point it started at. For i = 100 this gives id
// p100, area 100.25 and a posList that begins "11.1 7.2".
std::string Feature(long i) {
  char text[512];
  std::snprintf(text, sizeof text,
                "  <gml:featureMember><app:Parcel gml:id=\"p%ld\"><app:name>Parcel %ld</app:name>"
                "<app:area>%ld.25</app:area><app:geometry><gml:Polygon srsName=\"EPSG:4326\">"
                "<gml:exterior><gml:LinearRing><gml:posList>%ld.1 7.2 %ld.3 7.4 %ld.5 7.6 %ld.1 "
                "7.2</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon></app:geometry>"
                "</app:Parcel></gml:featureMember>\n",
                i, i, i % 9973, i % 89, i % 89, i % 89, i % 89);
  return text;
}

// Writes the head and then whole features until at least BYTES have been written, then the tail.
// The file can therefore exceed BYTES by up to one feature plus the tail, and a BYTES no larger
// than the head gets no features. The head counts as written only if fputs succeeded; sizeof kHead
// - 1 leaves out the terminator.
int MakeGml(const char* file, long long bytes) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(file, "wb"), &std::fclose);
  if (!out) return 1;
  long long written = std::fputs(kHead, out.get()) >= 0 ? sizeof kHead - 1 : 0;
  for (long i = 0; written < bytes; ++i) {
    const std::string feature = Feature(i);
    if (std::fwrite(feature.data(), 1, feature.size(), out.get()) != feature.size()) return 1;
    written += static_cast<long long>(feature.size());
  }
  std::fputs(kTail, out.get());
  return std::fflush(out.get()) == 0 ? 0 : 1;
}

// The feature file is written and loaded before the clock starts, and it is removed right after
// loading, whether or not the load succeeded. Only SelectNodes and the walk are timed.
int ReaderWalk(long count) {
  char path[] = "/tmp/qx-bench-walk-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return 1;
  // mkstemp is used only to reserve a unique name; the file is reopened by that name below.
  close(fd);
  {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(path, "wb"), &std::fclose);
    std::fputs(kHead, out.get());
    for (long i = 0; i < count; ++i)
      std::fputs(Feature(i).c_str(), out.get());
    std::fputs(kTail, out.get());
  }
  const std::unique_ptr<QXXmlDocument> document(QXXmlDocument::Create());
  bool parseError = false;
  const bool loaded =
      document && document->LoadFile(Wide(path).c_str(), parseError, nullptr, false) && !parseError;
  std::remove(path);
  if (!loaded) return 1;
  // The same namespace URI that kHead binds to the gml prefix, so featureMember is matched by
  // namespace rather than by prefix.
  const wchar_t* gml = L"http://www.opengis.net/gml";
  const std::unique_ptr<XmlReader> reader(XmlReader::Create(document.get(), gml));
  if (!reader) return 1;
  const auto start = Clock::now();
  QXXmlNodeList* raw = nullptr;
  if (!reader->SelectNodes(L"featureMember", gml, raw)) return 1;
  const std::unique_ptr<QXXmlNodeList> members(raw);
  long visited = 0;
  // After each node, MoveToParent is called; if it fails the walk stops early and the count check
  // below reports the shortfall. A count of 0 passes with nothing visited.
  while (reader->MoveToNextNode(members.get(), nullptr)) {
    ++visited;
    if (!reader->MoveToParent()) break;
  }
  const double seconds = Since(start);
  if (visited != count) {
    std::fprintf(stderr, "visited %ld of %ld features\n", visited, count);
    return 1;
  }
  std::printf("seconds=%.6f\n", seconds);
  return 0;
}

// Removes any earlier servers.xml in DIR so that the list starts empty. The CPU clock covers
// adding, saving, reopening, iterating and looking up every server.
int ServerList(int count, const char* dir) {
  const std::wstring file = Wide((std::string(dir) + "/servers.xml").c_str());
  std::remove((std::string(dir) + "/servers.xml").c_str());
  const double start = CpuSeconds();
  const WebTimeouts timeouts{10, 20, 30};
  // Each server gets a URL that differs only by its number, which is also the key GetServer looks
  // it up by below.
  auto url = [](int i) { return L"https://maps" + std::to_wstring(i) + L".example.net/wms"; };
  {
    // The first list lives in its own block, so it is released before the second Create reads the
    // saved file.
    std::unique_ptr<WebServerList, ReleaseObject> list(
        WebServerList::Create(file.c_str(), L"WMSServers", false, false));
    if (!list) return 1;
    for (int i = 0; i < count; ++i) {
      const std::wstring description = L"Server " + std::to_wstring(i);
      if (!list->AddWMSServer(url(i).c_str(), description.c_str(), L"user", L"secret", &timeouts,
                              PixelLimits{2048, 2048}, 1, nullptr))
        return 1;
    }
    if (!list->Save()) return 1;
  }
  std::unique_ptr<WebServerList, ReleaseObject> list(
      WebServerList::Create(file.c_str(), L"WMSServers", false, false));
  if (!list) return 1;
  int seen = 0;
  WebServerInfo* info = nullptr;
  // Each server handed out is released before the next is fetched; seen must reach count for the
  // run to pass.
  for (bool more = list->GetFirstServer(&info); more; more = list->GetNextServer(&info)) {
    ++seen;
    info->Release();
    info = nullptr;
  }
  int found = 0;
  for (int i = 0; i < count; ++i) {
    if (list->GetServer(&info, url(i).c_str(), L"user") && info) {
      ++found;
      info->Release();
      info = nullptr;
    }
  }
  if (seen != count || found != count) {
    std::fprintf(stderr, "iterated %d and found %d of %d servers\n", seen, found, count);
    return 1;
  }
  std::printf("cpu=%.6f\n", CpuSeconds() - start);
  return 0;
}

// The host's registry key for this run, with `values` (lines of a .reg
// file); the file goes once it is bound, since every query reads it anew.
class HostSettings {
public:
  // Uses TMPDIR when it is set and not empty, otherwise /tmp. mkstemps replaces XXXXXX and keeps
  // the 4-character ".reg" suffix. If the file cannot be created, nothing is written or bound.
  explicit HostSettings(const std::string& values) {
    const char* tmp = std::getenv("TMPDIR");
    m_path = std::string(tmp && *tmp ? tmp : "/tmp") + "/qx-bench-XXXXXX.reg";
    const int fd = mkstemps(m_path.data(), 4);
    if (fd < 0) return;
    close(fd);
    // Writes the .reg header and the QxBench key section with CRLF line ends, then the caller's
    // value lines.
    std::ofstream(m_path, std::ios::binary)
        << "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\QxBench]\r\n"
        << values;
    QXBindRegistryFile(HKEY_CURRENT_USER, Wide(m_path.c_str()).c_str());
    SetZelRegKey(HKEY_CURRENT_USER, L"Software\\QxBench");
  }
  // Unbinds the registry before deleting the file it was bound to. Copying is deleted, so two
  // objects never unbind or delete the same file.
  ~HostSettings() {
    QXBindRegistryFile(HKEY_CURRENT_USER, nullptr);
    if (!m_path.empty()) unlink(m_path.c_str());
  }
  HostSettings(const HostSettings&) = delete;
  HostSettings& operator=(const HostSettings&) = delete;

private:
  std::string m_path;
};

int GetFile(const char* url, const char* file, const std::string& mode) {
  if (mode != "compressed" && mode != "plain") return 2;
  // "compressed" gives "AcceptCompression"=dword:00000001 and "plain" gives dword:00000000. The
  // settings stay bound for the whole of Download.
  const HostSettings settings(std::string("\"AcceptCompression\"=dword:0000000") +
                              (mode == "compressed" ? "1" : "0") + "\r\n");
  return Download(url, file);
}

// Seconds of one GetDocument; negative on failure.
double TimedGetDocument(WebCommunicate& web) {
  // Only the GetDocument call is timed; any document returned is deleted before the result is
  // returned.
  QXXmlDocument* raw = nullptr;
  const auto start = Clock::now();
  const bool ok = web.GetDocument(L"", raw, nullptr, nullptr);
  const double seconds = Since(start);
  delete raw;
  return ok ? seconds : -1;
}

int Revalidate(const char* url, const char* cacheDir) {
  std::string folder;
  // Escapes backslashes and double quotes for a .reg string, so a directory named a\b becomes
  // a\\b.
  for (const char* c = cacheDir; *c; ++c)
    folder += *c == '\\' || *c == '"' ? std::string{'\\', *c} : std::string{*c};
  const HostSettings settings("\"ResponseCache\"=\"" + folder + "\"\r\n");
  const auto web = OpenWeb(url);
  if (!web) return 1;
  const double first = TimedGetDocument(*web);
  // The second request is made only if the first succeeded, so that first and second are timed
  // against the same cache state.
  const double second = first < 0 ? -1 : TimedGetDocument(*web);
  if (second < 0) {
    PrintReports();
    return 1;
  }
  std::printf("first=%.6f second=%.6f\n", first, second);
  return 0;
}

// With `retries`, the host switches retries of a busy server on.
int GetDocumentOnce(const char* url, const char* retries) {
  // Settings exist only when a retry count is given. Without one, no file is bound by this
  // program.
  std::optional<HostSettings> settings;
  if (retries) {
    char line[64];
    // The count becomes eight hex digits, so "3" gives dword:00000003; atoi turns a non-number
    // into 0.
    std::snprintf(line, sizeof line, "\"RequestRetries\"=dword:%08x\r\n",
                  static_cast<unsigned>(std::atoi(retries)));
    settings.emplace(line);
  }
  const auto web = OpenWeb(url);
  if (!web) return 1;
  const double seconds = TimedGetDocument(*web);
  if (seconds < 0) {
    PrintReports();
    return 1;
  }
  std::printf("seconds=%.6f\n", seconds);
  return 0;
}

} // namespace

// Each non-blank line of LIST is added in order, with output files 0, 1, 2 and so on in DIR; blank
// lines take no number. Results are read back by that same index. Every failed item is printed to
// stderr, with its system code, HTTP status and report, before the overall result is checked.
int Batch(const char* list, const char* dir, unsigned maxPerHost) {
  const long startKiB = ResidentKiB();
  std::unique_ptr<WebBatch, ReleaseObject> batch(WebBatch::Create(nullptr));
  if (!batch) return 1;
  batch->SetMaxPerHost(maxPerHost);
  std::ifstream in(list);
  std::size_t count = 0;
  for (std::string url; std::getline(in, url);) {
    if (url.empty()) continue;
    const std::wstring file = Wide(dir) + L"/" + std::to_wstring(count++);
    batch->Add(Wide(url.c_str()).c_str(), file.c_str());
  }
  const auto start = Clock::now();
  const bool ok = batch->Run();
  const double seconds = Since(start);
  std::uint64_t bytes = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const WebBatchResult* result = batch->GetResult(i);
    bytes += result->bytes;
    if (!result->succeeded)
      std::fprintf(stderr, "item %zu (%lu, %lu): %ls\n", i,
                   static_cast<unsigned long>(result->systemCode),
                   static_cast<unsigned long>(result->httpStatus), result->report.c_str());
  }
  if (!ok) return 1;
  std::printf("seconds=%.6f items=%zu bytes=%llu start_kib=%ld peak_kib=%ld\n", seconds, count,
              static_cast<unsigned long long>(bytes), startKiB, PeakKiB());
  return 0;
}

// Dispatches on the command and its exact argument count; anything else gets the usage message and
// status 2. Numeric arguments are read with atoi or atol, so a non-number becomes 0.
int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "download" && argc == 4) return Download(argv[2], argv[3]);
  if (command == "upload" && argc == 4) return Upload(argv[2], argv[3]);
  if (command == "small-requests" && argc == 4) return SmallRequests(argv[2], std::atoi(argv[3]));
  if (command == "channels" && argc == 5) return Channels(argv[2], std::atoi(argv[3]), argv[4]);
  if (command == "threads" && argc == 6)
    return Threads(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), argv[5]);
  if (command == "xml-load" && argc == 3) return XmlLoad(argv[2]);
  if (command == "reader-walk" && argc == 3) return ReaderWalk(std::atol(argv[2]));
  if (command == "server-list" && argc == 4) return ServerList(std::atoi(argv[2]), argv[3]);
  if (command == "make-gml" && argc == 4) return MakeGml(argv[2], std::atoll(argv[3]));
  if (command == "get-file" && argc == 5) return GetFile(argv[2], argv[3], argv[4]);
  if (command == "revalidate" && argc == 4) return Revalidate(argv[2], argv[3]);
  if (command == "batch" && argc == 5)
    return Batch(argv[2], argv[3], static_cast<unsigned>(std::atoi(argv[4])));
  if (command == "get-document" && (argc == 3 || argc == 4))
    return GetDocumentOnce(argv[2], argc == 4 ? argv[3] : nullptr);
  std::fprintf(stderr, "usage: see the head of qx_bench.cpp\n");
  return 2;
}
