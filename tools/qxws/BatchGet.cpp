/*
 * Fetches many URLs into one folder. URLs come from the positional arguments and then from each -i
 * list, and all are checked before anything is sent. With --server-list, each URL's entry is found
 * first and the URLs go out one by one on channels that carry those logins. Without it, one
 * WebBatch runs them all. Either path fills one Fetched per URL, in URL order. The summary and
 * exit code are built from those, unless an interrupt came first.
 */
#include "BatchGet.h"

#include "Address.h"
#include "BatchNames.h"
#include "CertificateOptions.h"
#include "Interrupt.h"
#include "ListLogin.h"
#include "LocalFiles.h"
#include "Login.h"
#include "Progress.h"
#include "Prompts.h"
#include "Reports.h"
#include "RequestHeaders.h"
#include "Terminal.h"
#include "Visible.h"

#include <quorvex/WebServiceUtil.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

namespace qxws {
namespace {

struct ReleaseBatch {
  // Lets unique_ptr hand the batch back through Release instead of delete.
  void operator()(WebBatch* batch) const { batch->Release(); }
};

std::wstring Wide(const std::string& text) {
  return Tovek::StringToWString(text.c_str());
}

std::string Trimmed(const std::string& text) {
  const auto start = text.find_first_not_of(" \t\r\n");
  if (start == std::string::npos) return {};
  // For example "  a b \r" gives "a b"; a line of blanks only gives empty.
  return text.substr(start, text.find_last_not_of(" \t\r\n") - start + 1);
}

// The URLs of -i: one a line; blank lines and lines starting with '#' are
// skipped.
void ReadUrlList(const std::string& source, std::vector<std::string>& urls) {
  std::ifstream file;
  // "-" reads standard input; a named file is checked for reading before it is opened.
  if (source != "-") {
    CheckReadable(source);
    file.open(source);
  }
  std::istream& in = source == "-" ? std::cin : file;
  for (std::string text; std::getline(in, text);) {
    text = Trimmed(text);
    if (!text.empty() && text.front() != '#') urls.push_back(text);
  }
}

void RefuseSingleOptions(const CommandLine& line) {
  for (const char* option :
       {"--output", "--document", "--query", "--proxy", "--bypass", "--direct", "--timeouts",
        "--client-cert", "--client-key", "--cert-password-file"}) {
    if (line.Has(option))
      throw UsageError(std::string(option) + " is for one URL; not with many URLs");
  }
}

struct Fetched {
  bool ok = false;
  std::uint64_t bytes = 0;
  std::string report;
};

// With --server-list each URL goes out on a channel of its own that carries
// its entry's login, one after another: a batch's items carry no entry's
// login. Tokens are shared by the process, so an entry's token service is
// asked once for all its URLs.
using Entry = std::unique_ptr<WebServerInfo, ListLogin::Releaser>;

// entries, files and urls are indexed together, so entries must hold one entry per URL. The loop
// stops at an interrupt, and the items after it keep ok false and zero bytes.
std::vector<Fetched> FetchWithLogins(const std::vector<std::string>& urls,
                                     const std::vector<std::string>& files,
                                     const std::vector<Entry>& entries,
                                     const std::wstring& headers) {
  std::vector<Fetched> fetched(urls.size());
  for (std::size_t i = 0; i < urls.size() && !Interrupted(); ++i) {
    Fetched& item = fetched[i];
    // Cleared before each URL, so that TakeReportText gives only this URL's report.
    ClearReports();
    const std::unique_ptr<WebCommunicate, ListLogin::Releaser> channel(
        WebCommunicate::Create(Wide(urls[i]).c_str(), nullptr, true));
    if (!channel) {
      item.report = "cannot use the URL";
      continue;
    }
    if (!QXUseServerLogin(channel.get(), entries[i].get())) {
      item.report =
          "its entry's login cannot be used (a token kind or key name qxws does not know)";
      continue;
    }
    WebCommunicate::eRequestStatus status = WebCommunicate::RequestFailed;
    item.ok = channel->GetToFile(L"", Wide(files[i]).c_str(),
                                 headers.empty() ? nullptr : headers.c_str(), &status);
    if (item.ok) {
      // The size is read from the written file; 0 when it cannot be had.
      item.bytes = FileSize(files[i]).value_or(0);
    } else {
      item.report = TakeReportText();
      if (item.report.empty()) item.report = "the request failed";
    }
  }
  return fetched;
}

} // namespace

const std::vector<OptionSpec>& ManyUrlOptions() {
  // NOLINTNEXTLINE(cert-err58-cpp): a few small allocations at start
  static const std::vector<OptionSpec> options = {{"--output-dir", nullptr, true},
                                                  {"--input", "-i", true, true},
                                                  {"--max-per-host", nullptr, true}};
  return options;
}

bool WantsManyUrls(const CommandLine& line) {
  // Any one of these selects this path, even for a single positional URL.
  return line.Positional().size() > 1 || line.Has("--input") || line.Has("--output-dir") ||
         line.Has("--max-per-host");
}

int RunGetMany(const CommandLine& line) {
  RefuseSingleOptions(line);
  // --cacert holds for every URL.
  ApplyCertificateOptions(line);
  const auto folder = line.Value("--output-dir");
  if (!folder) throw UsageError("many URLs need --output-dir DIR");
  unsigned maxPerHost = 0;
  if (const auto text = line.Value("--max-per-host")) {
    // A count outside 1 to 256 is refused; maxPerHost stays 0 when the option is absent.
    const int count = ParseNumber(*text, "--max-per-host");
    if (count < 1 || count > 256) throw UsageError("--max-per-host needs a number from 1 to 256");
    maxPerHost = static_cast<unsigned>(count);
  }
  std::vector<std::string> urls = line.Positional();
  for (const auto& source : line.Values("--input"))
    ReadUrlList(source, urls);
  if (urls.empty()) throw UsageError("no URL given");
  // Every URL is checked before anything is sent, so one bad address stops the whole run, and
  // logins inside URLs are refused.
  for (const auto& url : urls)
    CheckAddress(url, "http");
  const std::wstring headers = HeaderText(line);
  const std::optional<std::string> user = line.Value("--user");
  std::optional<Secret> password = PasswordFromFile(line);
  // Every URL's entry is found before anything is sent; the entries are
  // released before their list.
  std::unique_ptr<WebServerList, ListLogin::Releaser> list;
  std::vector<Entry> entries;
  if (const auto choice = line.Value("--server-list")) {
    if (user || password)
      throw UsageError("--server-list gives the login; --user and --password-file go without it");
    std::string listFile;
    list = OpenListLogins(*choice, listFile);
    for (const auto& url : urls) {
      entries.push_back(FindEntry(*list, listFile, url));
      // A URL without an entry ends the run with 1 before any request.
      if (!entries.back()) return 1;
    }
  }

  UniqueNames names;
  std::vector<std::string> files;
  for (const auto& url : urls) {
    // All names go through the same UniqueNames in URL order, and each target is checked for
    // writing before any fetch.
    files.push_back(*folder + "/" + names.Take(LastSegmentName(url)));
    CheckWritable(files.back());
  }
  std::unique_ptr<WebBatch, ReleaseBatch> batch;
  if (entries.empty()) {
    batch.reset(WebBatch::Create(nullptr));
    if (!batch) throw LocalFileError("cannot start a batch");
    batch->SetMaxPerHost(maxPerHost);
    for (std::size_t i = 0; i < urls.size(); ++i)
      if (batch->Add(Wide(urls[i]).c_str(), Wide(files[i]).c_str(),
                     headers.empty() ? nullptr : headers.c_str()) == SIZE_MAX)
        throw UsageError("cannot use the URL '" + urls[i] + "'");
  }

  const bool showProgress = CanShowProgress() && !line.Has("--quiet");
  const auto start = std::chrono::steady_clock::now();
  std::vector<Fetched> fetched;
  {
    // The scope keeps the prompts only for the fetch and ends them before the summary.
    const Prompts prompts(user, std::move(password));
    if (!batch) {
      fetched = FetchWithLogins(urls, files, entries, headers);
    } else {
      if (showProgress) InstallBatchProgress();
      batch->Run();
      FinishBatchProgress();
      for (std::size_t i = 0; i < urls.size(); ++i) {
        // Results are read by the index of the matching Add, which is the URL's index.
        const WebBatchResult* result = batch->GetResult(i);
        fetched.push_back({result->succeeded, result->bytes,
                           Trimmed(Tovek::WStringToString(result->report.c_str()))});
      }
    }
  }
  // Time runs from after the batch was set up to the end of the fetch.
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (Interrupted()) return ReportInterrupt();

  std::size_t failures = 0;
  std::uint64_t bytes = 0;
  for (std::size_t i = 0; i < urls.size(); ++i) {
    bytes += fetched[i].bytes;
    if (fetched[i].ok) continue;
    ++failures;
    std::fprintf(stderr, "qxws: failed: %s: %s\n", VisibleLine(urls[i]).c_str(),
                 VisibleLine(fetched[i].report).c_str());
  }
  char timeText[32];
  (void)std::snprintf(timeText, sizeof timeText, "%.2f s", seconds);
  std::printf("qxws: %zu items, %zu failed, %s in %s\n", urls.size(), failures,
              SizeText(static_cast<double>(bytes)).c_str(), timeText);
  std::fflush(stdout);
  // One failed URL is enough to exit with 1.
  return failures == 0 ? 0 : 1;
}

} // namespace qxws
