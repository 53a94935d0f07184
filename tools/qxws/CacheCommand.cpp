// qxws cache list|clear: the library's response cache, shown or emptied.

#include "CommandLine.h"
#include "Commands.h"
#include "Progress.h"
#include "Visible.h"

#include <quorvex/WebServiceUtil.h>
#include <quorvex/platform/SecretNames.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace qxws {
namespace {

// Formats a Unix time as local "YYYY-MM-DD HH:MM". Returns "?" when the time cannot be converted
// or the text does not fit in 32 bytes.
std::string When(std::int64_t seconds) {
  const auto time = static_cast<std::time_t>(seconds);
  std::tm parts{};
  char text[32];
  if (!localtime_r(&time, &parts) ||
      std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &parts) == 0)
    return "?";
  return text;
}

struct Listed {
  std::string when, size, user, url;
};

// Keys and tokens in a kept URL's query are not shown.
std::string Shown(const char* url) {
  // The first call only asks for the length, which includes the terminator. The string is sized to
  // that length and filled by the second call, then the terminator is dropped; a length of zero
  // gives an empty string.
  std::string shown(QXMaskUrlSecrets(url, nullptr, 0), '\0');
  if (shown.empty()) return {};
  QXMaskUrlSecrets(url, shown.data(), shown.size());
  shown.pop_back();
  return shown;
}

// Callback for QXListResponseCache, where userData is the vector passed in by RunCache. An empty
// user is shown as "-", and both the user and the masked URL go through VisibleLine.
void Collect(const QXCachedResponse* entry, void* userData) {
  static_cast<std::vector<Listed>*>(userData)->push_back(
      {When(entry->lastUsed), SizeText(static_cast<double>(entry->bytes)),
       *entry->user ? VisibleLine(entry->user) : "-", VisibleLine(Shown(entry->url))});
}

// Same two-call pattern as Shown: the reported size counts the terminator, hence size - 1. Zero
// means there is no folder to show.
std::string Folder() {
  const std::size_t size = QXGetResponseCacheFolder(nullptr, 0);
  if (size == 0) return {};
  std::string folder(size, '\0');
  QXGetResponseCacheFolder(folder.data(), folder.size());
  folder.resize(size - 1);
  return folder;
}

} // namespace

int RunCache(const Words& words) {
  const CommandLine line(words, {});
  line.AtMost(1);
  const std::string action = line.Required(0, "ACTION (list or clear)");
  if (action != "list" && action != "clear")
    throw UsageError("unknown action '" + action + "': use list or clear");
  // The folder is checked before either action, so list and clear both fail with 1 when the cache
  // is off.
  const std::string folder = Folder();
  if (folder.empty()) {
    std::fputs("qxws: the response cache is off, or its folder cannot be used\n", stderr);
    return 1;
  }
  if (action == "clear") {
    // A negative count means the clear failed; otherwise it is the number of entries removed, and
    // it picks the singular or plural in the message.
    const int removed = QXClearResponseCache();
    if (removed < 0) {
      std::fprintf(stderr, "qxws: cannot empty %s\n", folder.c_str());
      return 1;
    }
    std::printf("removed %d answer%s from %s\n", removed, removed == 1 ? "" : "s", folder.c_str());
    return 0;
  }
  std::vector<Listed> listed;
  if (QXListResponseCache(Collect, &listed) < 0) {
    std::fprintf(stderr, "qxws: cannot read %s\n", folder.c_str());
    return 1;
  }
  // The count line is printed first, then one line per entry in the order the callback received
  // them.
  std::printf("%s: %zu answer%s\n", folder.c_str(), listed.size(), listed.size() == 1 ? "" : "s");
  for (const auto& entry : listed)
    std::printf("%s  %10s  %-12s  %s\n", entry.when.c_str(), entry.size.c_str(), entry.user.c_str(),
                entry.url.c_str());
  return 0;
}

} // namespace qxws
