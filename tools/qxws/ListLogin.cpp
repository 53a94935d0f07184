/*
 * Finds the login for a URL in a server list given as KIND:FILE. OpenListLogins reads the kind and
 * opens the file as that kind of list. FindEntry walks every entry and keeps the one whose URL has
 * the target's scheme, host and port and begins its path and query, preferring the longest.
 * FindListLogin ties the two together and hands back the list along with the chosen entry.
 */
#include "ListLogin.h"
#include "ListKinds.h"

#include "CommandLine.h"
#include "Visible.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace qxws {
namespace {

struct UrlParts {
  std::string origin; // scheme://host:port, lower case
  std::string path;   // path and query
};

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::optional<UrlParts> Parts(const std::string& url) {
  const std::unique_ptr<CURLU, void (*)(CURLU*)> handle(curl_url(), curl_url_cleanup);
  if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
    return std::nullopt;
  auto get = [&](CURLUPart part, unsigned flags) {
    char* text = nullptr;
    std::string value;
    if (curl_url_get(handle.get(), part, &text, flags) == CURLUE_OK && text) value = text;
    curl_free(text);
    return value;
  };
  UrlParts parts;
  parts.origin = Lower(get(CURLUPART_SCHEME, 0)) + "://" + Lower(get(CURLUPART_HOST, 0)) + ":" +
                 get(CURLUPART_PORT, CURLU_DEFAULT_PORT);
  parts.path = get(CURLUPART_PATH, 0);
  if (const std::string query = get(CURLUPART_QUERY, 0); !query.empty()) parts.path += "?" + query;
  return parts;
}

} // namespace

std::unique_ptr<WebServerList, ListLogin::Releaser> OpenListLogins(const std::string& choice,
                                                                   std::string& file) {
  const auto colon = choice.find(':');
  const ListKind* kind = nullptr;
  for (const auto& k : kListKinds)
    if (colon != std::string::npos && choice.compare(0, colon, k.name) == 0) kind = &k;
  // The text before the colon must equal a kind name exactly, and a file must follow. 'wms:',
  // 'wms' and 'tiles:f' are all refused.
  if (!kind || colon + 1 >= choice.size())
    throw UsageError("--server-list needs KIND:FILE, KIND being wms, wfs or geocode, not '" +
                     choice + "'");
  file = choice.substr(colon + 1);
  std::unique_ptr<WebServerList, ListLogin::Releaser> list(
      WebServerList::Create(Tovek::StringToWString(file.c_str()).c_str(), kind->defaultRoot,
                            kind->geocodeFields, kind->wfsFields));
  if (!list)
    throw UsageError("'" + file + "' cannot be opened as a " + kind->name + " server list");
  return list;
}

std::unique_ptr<WebServerInfo, ListLogin::Releaser>
FindEntry(WebServerList& list, const std::string& file, const std::string& url) {
  const auto target = Parts(url);
  if (!target) throw UsageError("cannot read the URL '" + url + "'");
  std::size_t best = 0;
  std::unique_ptr<WebServerInfo, ListLogin::Releaser> found;
  WebServerInfo* raw = nullptr;
  for (bool more = list.GetFirstServer(&raw); more; more = list.GetNextServer(&raw)) {
    // Owns each entry as it comes; one that is not kept is released at the end of its turn.
    std::unique_ptr<WebServerInfo, ListLogin::Releaser> server(raw);
    const auto entry = Parts(Tovek::WStringToString(server->GetServerUrl()));
    if (!entry || entry->origin != target->origin) continue;
    if (target->path.compare(0, entry->path.size(), entry->path) != 0) continue;
    // The longest prefix wins; on a tie the entry met first stays.
    if (!found || entry->path.size() > best) {
      best = entry->path.size();
      found = std::move(server);
    }
  }
  if (!found)
    std::fprintf(stderr,
                 "qxws: no server in %s matches %s (same scheme, host and port, and a URL that "
                 "begins the address); nothing was sent\n",
                 VisibleLine(file).c_str(), VisibleLine(url).c_str());
  return found;
}

std::optional<ListLogin> FindListLogin(const std::string& choice, const std::string& url) {
  std::string file;
  ListLogin found;
  found.list = OpenListLogins(choice, file);
  found.server = FindEntry(*found.list, file, url);
  // No match: FindEntry has printed why, and the list is released along with found.
  if (!found.server) return std::nullopt;
  return found;
}

} // namespace qxws
