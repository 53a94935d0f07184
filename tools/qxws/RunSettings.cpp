/*
 * Sets the library's host defaults for a run. SwitchOnToolDefaults turns on compression, two
 * retries, the default response cache and cookies. ApplyRunSettings then overrides these from the
 * options, so it must run afterwards for the options to win.
 */
#include "RunSettings.h"

#include <quorvex/WebServiceUtil.h>
#include <quorvex/frame/HostDefaults.h>

namespace qxws {

namespace {

// Retries of a busy server that qxws allows unless told otherwise.
constexpr unsigned kToolRetries = 2;

} // namespace

const std::vector<OptionSpec>& RunSettingsOptions() {
  static const std::vector<OptionSpec> options = {{"--compressed", nullptr, false},
                                                  {"--no-compressed", nullptr, false},
                                                  {"--retry", nullptr, true},
                                                  {"--no-cache", nullptr, false}};
  return options;
}

void SwitchOnToolDefaults() {
  QXSetHostDefaultNumber(L"AcceptCompression", 1);
  QXSetHostDefaultNumber(L"RequestRetries", kToolRetries);
  QXSetHostDefaultText(L"ResponseCache", L"default");
  QXSetHostDefaultNumber(L"KeepCookies", 1);
}

void ApplyRunSettings(const CommandLine& line) {
  // Giving both switches is refused, rather than letting the later call win.
  if (line.Has("--compressed") && line.Has("--no-compressed"))
    throw UsageError("--compressed and --no-compressed exclude each other");
  if (line.Has("--compressed")) QXSetHostDefaultNumber(L"AcceptCompression", 1);
  if (line.Has("--no-compressed")) QXSetHostDefaultNumber(L"AcceptCompression", 0);
  if (const auto retries = line.Value("--retry")) {
    const int count = ParseNumber(*retries, "--retry");
    // The parsed count must be from 0 to 100, so "--retry 150" is a usage error.
    if (count < 0 || count > 100) throw UsageError("--retry needs a count from 0 to 100");
    QXSetHostDefaultNumber(L"RequestRetries", static_cast<unsigned>(count));
  }
  // --no-cache sets ResponseCache to empty text in place of "default".
  if (line.Has("--no-cache")) QXSetHostDefaultText(L"ResponseCache", L"");
}

} // namespace qxws
