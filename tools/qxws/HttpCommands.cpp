// qxws get and qxws post: one exchange through WebCommunicate, the body to a
// file or standard output, failures in the library's words.

#include "Address.h"
#include "BatchGet.h"
#include "CertificateOptions.h"
#include "CommandLine.h"
#include "Commands.h"
#include "ListLogin.h"
#include "LocalFiles.h"
#include "Login.h"
#include "Progress.h"
#include "Prompts.h"
#include "QueryJoin.h"
#include "Reports.h"
#include "RequestHeaders.h"
#include "RunSettings.h"
#include "TempFolder.h"
#include "Terminal.h"
#include "TraceWatch.h"
#include "Visible.h"

#include <quorvex/WebServiceUtil.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include <unistd.h>

namespace qxws {
namespace {

// Deleter for the library's objects, which are given back through Release rather than delete.
// Channel uses it so that every return path, including an exception from ApplyProxy or Transfer,
// releases the WebCommunicate.
struct Releaser {
  template <class T> void operator()(T* object) const { object->Release(); }
};
using Channel = std::unique_ptr<WebCommunicate, Releaser>;

// NOLINTNEXTLINE(cert-err58-cpp): a few small allocations at start; none fails in practice
const std::vector<OptionSpec> kTransferOptions = {
    {"--query", nullptr, true},     {"--output", "-o", true},
    {"--document", nullptr, false}, {"--header", "-H", true, true},
    {"--proxy", nullptr, true},     {"--bypass", nullptr, true},
    {"--direct", nullptr, false},   {"--timeouts", nullptr, true},
    {"--user", "-u", true},         {"--password-file", nullptr, true},
    {"--quiet", "-q", false},       {"--server-list", nullptr, true}};

std::wstring Wide(const std::string& text) {
  return Tovek::StringToWString(text.c_str());
}

// Sets the channel's proxy from --proxy, --bypass and --direct. When none is given, the session
// keeps its own setting. Misuse is reported as a UsageError before anything is sent.
void ApplyProxy(const CommandLine& line, WebCommunicate& channel) {
  const auto proxy = line.Value("--proxy");
  const auto bypass = line.Value("--bypass");
  const bool direct = line.Has("--direct");
  if (direct && proxy) throw UsageError("--direct and --proxy exclude each other");
  if (bypass && !proxy) throw UsageError("--bypass needs --proxy");
  // Neither option given: the channel keeps the proxy setting it was created with.
  if (!direct && !proxy) return;
  WebProxySettings* settings = nullptr;
  if (!channel.GetProxySettings(settings)) throw UsageError("the session has no proxy settings");
  if (direct) {
    settings->SetProxy(WebProxySettings::AccessDirect, nullptr, 0, false, nullptr);
    return;
  }
  // Splits at the last colon, so the host keeps any earlier colons. 'proxy:8080' gives host
  // 'proxy' and port 8080, while ':8080' (colon at 0) and 'proxy' (no colon) are refused.
  const auto colon = proxy->rfind(':');
  if (colon == std::string::npos || colon == 0)
    throw UsageError("--proxy needs HOST:PORT, not '" + *proxy + "'");
  const int port = ParseNumber(proxy->substr(colon + 1), "--proxy");
  // The range check comes before the cast to unsigned short, which would otherwise wrap 70000 to
  // 4464.
  if (port <= 0 || port > 65535) throw UsageError("--proxy needs a port from 1 to 65535");
  std::string list = bypass.value_or("");
  // Turns 'a,b;c' into 'a;b;c', so both separators the help allows reach the library as ';'.
  std::replace(list.begin(), list.end(), ',', ';');
  // The wide strings are temporaries that live until the end of this full expression, so they last
  // through the SetProxy call. An empty bypass list is passed as null.
  if (!settings->SetProxy(WebProxySettings::AccessProxy, Wide(proxy->substr(0, colon)).c_str(),
                          static_cast<unsigned short>(port), false,
                          list.empty() ? nullptr : Wide(list).c_str()))
    throw UsageError("the proxy settings were refused");
}

void ApplyTimeouts(const CommandLine& line, WebCommunicate& channel) {
  const auto text = line.Value("--timeouts");
  if (!text) return;
  // Exactly three numbers are needed; they fill WebTimeouts as connect, send and receive, in that
  // order.
  const auto t = ParseNumberList(*text, 3, "--timeouts");
  channel.SetTimeouts(WebTimeouts{t[0], t[1], t[2]});
}

// Binary data (a NUL byte near the start) would garble a terminal.
bool IsBinaryForTerminal(const std::string& path) {
  if (isatty(STDOUT_FILENO) != 1) return false;
  std::ifstream in(path, std::ios::binary);
  // Reads at most the first 8192 bytes and shrinks the buffer to what arrived, so a short file is
  // judged on its real bytes. An empty file is never taken as binary.
  std::string start(8192, '\0');
  in.read(start.data(), static_cast<std::streamsize>(start.size()));
  start.resize(static_cast<std::size_t>(in.gcount()));
  return start.find('\0') != std::string::npos;
}

// Copies a file to standard output.
bool CopyToStdout(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::cout << in.rdbuf();
  std::cout.flush();
  return static_cast<bool>(std::cout);
}

const wchar_t* StatusWords(WebCommunicate::eRequestStatus status) {
  switch (status) {
  case WebCommunicate::RequestSucceeded:
    return L"succeeded";
  case WebCommunicate::RequestCanceled:
    return L"canceled";
  case WebCommunicate::RequestAccessDenied:
    return L"access denied";
  default:
    return L"failed";
  }
}

// One request: a set requestFile makes it a post of that file, an empty one a get.
struct Exchange {
  std::string url;
  std::optional<std::string> requestFile; // post
};

// The exchange itself, its body written to `target`. With --document the
// answer must be an XML document that passes the service-exception check,
// and `target` receives its bytes as they arrived.
bool Transfer(const CommandLine& line, const Exchange& exchange, WebCommunicate& channel,
              const std::string& target, WebCommunicate::eRequestStatus& status) {
  const std::wstring headers = HeaderText(line);
  const wchar_t* headerText = headers.empty() ? nullptr : headers.c_str();
  const std::wstring wideTarget = Wide(target);
  // Without --document the body is streamed to target as it arrives. A post sends the file and
  // ignores --query, which RunPost refuses anyway.
  if (!line.Has("--document")) {
    if (exchange.requestFile)
      return channel.PostFile(Wide(*exchange.requestFile).c_str(), wideTarget.c_str(), headerText,
                              &status);
    const std::wstring query = Wide(JoinQuery(exchange.url, line.Value("--query").value_or("")));
    return channel.GetToFile(query.c_str(), wideTarget.c_str(), headerText, &status);
  }
  // For a document, the validator turns service exceptions into failures. QXKeepResponseBody names
  // target as the place for the raw bytes, which is how target gets the answer even though the
  // parsed document is thrown away below.
  channel.SetResponseValidator(QXServiceExceptionCheck);
  QXKeepResponseBody(&channel, wideTarget.c_str());
  QXXmlDocument* rawResponse = nullptr;
  bool ok = false;
  if (exchange.requestFile) {
    std::unique_ptr<QXXmlDocument> request(QXXmlDocument::Create());
    bool parseError = false;
    if (!request ||
        !request->LoadFile(Wide(*exchange.requestFile).c_str(), parseError, nullptr, false) ||
        parseError)
      throw LocalFileError("cannot read '" + *exchange.requestFile + "' as an XML document");
    ok = channel.PostDocument(request.get(), rawResponse, headerText, &status);
  } else {
    const std::wstring query = Wide(JoinQuery(exchange.url, line.Value("--query").value_or("")));
    ok = channel.GetDocument(query.c_str(), rawResponse, headerText, &status);
  }
  // The parsed answer is not used, since only its bytes in target matter, so it is freed at once.
  // Deleting null after a failure does nothing.
  delete rawResponse;
  return ok;
}

// Runs one get or post. It checks arguments and files, builds the channel, and transfers into -o
// or a temporary file. A temporary body is then copied to standard output.
int RunTransfer(const CommandLine& line, const Exchange& exchange) {
  CheckAddress(exchange.url, "http");
  const auto output = line.Value("--output");
  // The result is dropped: this runs HeaderText ahead of any file check and connection, and
  // Transfer calls it again for the text it sends.
  HeaderText(line);
  if (exchange.requestFile) CheckReadable(*exchange.requestFile);
  if (output) CheckWritable(*output);
  const std::optional<std::string> user = line.Value("--user");
  std::optional<Secret> password = PasswordFromFile(line);
  std::optional<ListLogin> listLogin;
  if (const auto choice = line.Value("--server-list")) {
    if (user || line.Has("--password-file"))
      throw UsageError("--server-list gives the login; --user and --password-file go without it");
    listLogin = FindListLogin(*choice, exchange.url);
    // FindListLogin has already said why on standard error, so the exit is 1 with no further line.
    if (!listLogin) return 1;
  }
  auto certificate = ApplyCertificateOptions(line);
  ClearReports();

  Channel channel(WebCommunicate::Create(Wide(exchange.url).c_str(), nullptr, true));
  if (!channel) return Failed("cannot use the URL '" + exchange.url + "'");
  if (listLogin && !QXUseServerLogin(channel.get(), listLogin->server.get()))
    return Failed("the login of " +
                  VisibleLine(Tovek::WStringToString(listLogin->server->GetServerUrl())) +
                  " cannot be used (its token kind or key name is not one qxws knows)");
  ApplyProxy(line, *channel);
  ApplyTimeouts(line, *channel);
  // The body goes straight to -o. Otherwise it goes to a file in a temporary folder, where it
  // waits for the binary check and the copy to standard output.
  TempFolder temp;
  const std::string target = output ? *output : temp.File("response");
  const bool showProgress = CanShowProgress() && !line.Has("--quiet");
  bool ok = false;
  WebCommunicate::eRequestStatus status = WebCommunicate::RequestFailed;
  {
    // The braces end the Prompts object's life, with the user, password and certificate it was
    // given, before the answer is written out.
    const Prompts prompts(user, std::move(password), std::move(certificate));
    if (showProgress) InstallProgress();
    try {
      ok = Transfer(line, exchange, *channel, target, status);
    } catch (...) {
      FinishProgress();
      throw;
    }
    const bool fromCache = ok && line.Has("--document") && AnsweredFromCache();
    FinishProgress(ok ? FileSize(target) : std::nullopt,
                   fromCache ? "from cache, revalidated" : "");
  }
  // Example: a refused login gives 'the request access denied'.
  if (!ok)
    return Failed(
        Tovek::WStringToString((std::wstring(L"the request ") + StatusWords(status)).c_str()));
  // Checked before copying, so a binary answer without -o leaves the terminal untouched and names
  // the content type instead.
  if (!output && IsBinaryForTerminal(target)) {
    std::fprintf(stderr,
                 "qxws: the answer is binary (%s); not writing it to the terminal: use -o FILE\n",
                 VisibleLine(Tovek::WStringToString(channel->GetContentType())).c_str());
    return 1;
  }
  if (!output && !CopyToStdout(target)) {
    std::fputs("qxws: cannot write to standard output\n", stderr);
    return 1;
  }
  if (output && showProgress)
    std::fprintf(stderr, "qxws: saved %s (%s)\n", output->c_str(),
                 VisibleLine(Tovek::WStringToString(channel->GetContentType())).c_str());
  return 0;
}

} // namespace

int RunGet(const Words& words) {
  std::vector<OptionSpec> options = kTransferOptions;
  options.insert(options.end(), RunSettingsOptions().begin(), RunSettingsOptions().end());
  options.insert(options.end(), ManyUrlOptions().begin(), ManyUrlOptions().end());
  options.insert(options.end(), CertificateOptions().begin(), CertificateOptions().end());
  const CommandLine line(words, options);
  // The batch path is chosen before AtMost(1), which would refuse a second URL.
  if (WantsManyUrls(line)) {
    ApplyRunSettings(line);
    return RunGetMany(line);
  }
  line.AtMost(1);
  ApplyRunSettings(line);
  return RunTransfer(line, {line.Required(0, "URL"), std::nullopt});
}

int RunPost(const Words& words) {
  std::vector<OptionSpec> options = kTransferOptions;
  options.insert(options.end(), RunSettingsOptions().begin(), RunSettingsOptions().end());
  options.insert(options.end(), CertificateOptions().begin(), CertificateOptions().end());
  const CommandLine line(words, options);
  line.AtMost(2);
  // --query is in the shared option table, so post has to refuse it itself.
  if (line.Has("--query")) throw UsageError("post sends no query; put it into the URL");
  ApplyRunSettings(line);
  const std::string url = line.Required(0, "URL");
  return RunTransfer(line, {url, line.Required(1, "request FILE")});
}

} // namespace qxws
