// qxws get and qxws post: one exchange through WebCommunicate, the body to a
// file or standard output, failures in the library's words.

#include "CommandLine.h"
#include "Commands.h"
#include "LocalFiles.h"
#include "QueryJoin.h"
#include "Reports.h"
#include "RunSettings.h"
#include "TempFolder.h"
#include "Terminal.h"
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
    {"--quiet", "-q", false}};

std::wstring Wide(const std::string& text) {
  return Tovek::StringToWString(text.c_str());
}

// "Name: value" lines joined with CR LF, as the transport adds them.
std::wstring HeaderText(const CommandLine& line) {
  std::wstring text;
  for (const auto& header : line.Values("--header")) {
    const auto colon = header.find(':');
    if (colon == std::string::npos || colon == 0 ||
        header.find_first_of("\r\n") != std::string::npos)
      throw UsageError("-H needs 'Name: value', not '" + header + "'");
    text += Wide(header) + L"\r\n";
  }
  return text;
}

void ApplyProxy(const CommandLine& line, WebCommunicate& channel) {
  const auto proxy = line.Value("--proxy");
  const auto bypass = line.Value("--bypass");
  const bool direct = line.Has("--direct");
  if (direct && proxy) throw UsageError("--direct and --proxy exclude each other");
  if (bypass && !proxy) throw UsageError("--bypass needs --proxy");
  if (!direct && !proxy) return;
  WebProxySettings* settings = nullptr;
  if (!channel.GetProxySettings(settings)) throw UsageError("the session has no proxy settings");
  if (direct) {
    settings->SetProxy(WebProxySettings::AccessDirect, nullptr, 0, false, nullptr);
    return;
  }
  const auto colon = proxy->rfind(':');
  if (colon == std::string::npos || colon == 0)
    throw UsageError("--proxy needs HOST:PORT, not '" + *proxy + "'");
  const int port = ParseNumber(proxy->substr(colon + 1), "--proxy");
  if (port <= 0 || port > 65535) throw UsageError("--proxy needs a port from 1 to 65535");
  std::string list = bypass.value_or("");
  std::replace(list.begin(), list.end(), ',', ';');
  if (!settings->SetProxy(WebProxySettings::AccessProxy, Wide(proxy->substr(0, colon)).c_str(),
                          static_cast<unsigned short>(port), false,
                          list.empty() ? nullptr : Wide(list).c_str()))
    throw UsageError("the proxy settings were refused");
}

void ApplyTimeouts(const CommandLine& line, WebCommunicate& channel) {
  const auto text = line.Value("--timeouts");
  if (!text) return;
  const auto t = ParseNumberList(*text, 3, "--timeouts");
  channel.SetTimeouts(WebTimeouts{t[0], t[1], t[2]});
}

void SetUpPrompts(const CommandLine& line) {
  const auto user = line.Value("--user");
  const auto passwordFile = line.Value("--password-file");
  if (passwordFile && !user) throw UsageError("--password-file needs --user");
  std::optional<Secret> password;
  if (passwordFile) {
    password = ReadFirstLine(*passwordFile);
    if (!password) throw UsageError("cannot read the password file '" + *passwordFile + "'");
  }
  InstallPrompts(user, std::move(password));
}

// Binary data (a NUL byte near the start) would garble a terminal.
bool IsBinaryForTerminal(const std::string& path) {
  if (isatty(STDOUT_FILENO) != 1) return false;
  std::ifstream in(path, std::ios::binary);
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

int Fail(const std::string& fallback) {
  if (!PrintReports()) std::fprintf(stderr, "qxws: %s\n", fallback.c_str());
  return 1;
}

struct Exchange {
  std::string url;
  std::optional<std::string> requestFile; // post
};

int RunTransfer(const CommandLine& line, const Exchange& exchange) {
  const auto output = line.Value("--output");
  const bool document = line.Has("--document");
  const std::wstring headers = HeaderText(line);
  if (exchange.requestFile) CheckReadable(*exchange.requestFile);
  if (output) CheckWritable(*output);
  ClearReports();

  Channel channel(WebCommunicate::Create(Wide(exchange.url).c_str(), nullptr, true));
  if (!channel) return Fail("cannot use the URL '" + exchange.url + "'");
  ApplyProxy(line, *channel);
  ApplyTimeouts(line, *channel);
  SetUpPrompts(line);
  const bool showProgress = CanShowProgress() && !line.Has("--quiet");
  if (showProgress) InstallProgress();

  TempFolder temp;
  const std::string target = output ? *output : temp.File("response");
  const std::wstring query = Wide(JoinQuery(exchange.url, line.Value("--query").value_or("")));
  const wchar_t* headerText = headers.empty() ? nullptr : headers.c_str();
  WebCommunicate::eRequestStatus status = WebCommunicate::RequestFailed;
  bool ok = false;
  if (document) {
    channel->SetResponseValidator(QXServiceExceptionCheck);
    QXXmlDocument* rawResponse = nullptr;
    if (exchange.requestFile) {
      std::unique_ptr<QXXmlDocument> request(QXXmlDocument::Create());
      bool parseError = false;
      if (!request ||
          !request->LoadFile(Wide(*exchange.requestFile).c_str(), parseError, nullptr, false) ||
          parseError) {
        FinishProgress();
        RemovePrompts();
        return Fail("cannot read '" + *exchange.requestFile + "' as an XML document");
      }
      ok = channel->PostDocument(request.get(), rawResponse, headerText, &status);
    } else {
      ok = channel->GetDocument(query.c_str(), rawResponse, headerText, &status);
    }
    std::unique_ptr<QXXmlDocument> response(rawResponse);
    if (ok && !response->SaveFile(Wide(target).c_str())) {
      FinishProgress();
      RemovePrompts();
      return Fail("cannot write '" + target + "'");
    }
  } else if (exchange.requestFile) {
    ok = channel->PostFile(Wide(*exchange.requestFile).c_str(), Wide(target).c_str(), headerText,
                           &status);
  } else {
    ok = channel->GetToFile(query.c_str(), Wide(target).c_str(), headerText, &status);
  }
  FinishProgress();
  RemovePrompts();
  if (!ok)
    return Fail(
        Tovek::WStringToString((std::wstring(L"the request ") + StatusWords(status)).c_str()));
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
  const CommandLine line(words, options);
  line.AtMost(1);
  ApplyRunSettings(line);
  return RunTransfer(line, {line.Required(0, "URL"), std::nullopt});
}

int RunPost(const Words& words) {
  const CommandLine line(words, kTransferOptions);
  line.AtMost(2);
  if (line.Has("--query")) throw UsageError("post sends no query; put it into the URL");
  const std::string url = line.Required(0, "URL");
  return RunTransfer(line, {url, line.Required(1, "request FILE")});
}

} // namespace qxws
