/*
 * Keeps cookies in one process-wide, mutex-guarded map keyed by domain, path and name, and lends
 * them to each libcurl request. Lend drops expired lines, copies the map into the loan and loads
 * that copy into the handle's cookie engine. TakeBack, at most once per Lend, reads the engine's
 * list and merges it against the copy it lent, so that requests running at once do not undo each
 * other. Cookie texts are wiped before they are dropped.
 */
#include "logins/CookieStore.h"

#include "common/WipedText.h"
#include "frame/HostSettings.h"

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace qx::logins {
namespace {

// A server cannot fill the process with cookies.
constexpr std::size_t kMostCookies = 3000;

struct SlistFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// The fields of a cookie line as libcurl lists it: domain, tail match, path,
// secure, expiry, name, value, separated by tabs.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    // Every tab starts a new field, empty ones included: "a\t\tb" gives three fields, the middle
    // one empty.
    fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  return fields;
}

std::string KeyOf(std::string_view line) {
  const auto f = Fields(line);
  // A line with fewer than seven fields has no key, and TakeBack skips it.
  if (f.size() < 7) return {};
  return std::string(f[0]) + '\t' + std::string(f[2]) + '\t' + std::string(f[5]);
}

bool Expired(std::string_view line) {
  const auto f = Fields(line);
  // A line too short to read counts as expired, so Lend drops it from the store.
  if (f.size() < 7) return true;
  const long long expires = std::atoll(std::string(f[4]).c_str());
  if (expires == 0) return false; // for the session, which is the process
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  return expires <= now;
}

struct Store {
  std::mutex mutex;
  std::map<std::string, std::string> lines;
  ~Store() {
    for (auto& [key, line] : lines)
      WipeText(line);
  }
};

Store& TheStore() {
  static Store store;
  return store;
}

} // namespace

CookieLoan::~CookieLoan() {
  for (auto& [key, line] : m_lent)
    WipeText(line);
}

bool CookieLoan::Lend(CURL* easy) {
  for (auto& [key, line] : m_lent)
    WipeText(line);
  m_lent.clear();
  m_taken = false;
  // The setting is read on every Lend, so switching cookies off applies from the next request and
  // leaves the store untouched.
  m_on = qx::settings::ReadTransportSettings().keepCookies;
  if (!m_on) return false;
  Store& store = TheStore();
  {
    const std::lock_guard lock(store.mutex);
    for (auto it = store.lines.begin(); it != store.lines.end();) {
      if (!Expired(it->second)) {
        ++it;
        continue;
      }
      WipeText(it->second);
      it = store.lines.erase(it);
    }
    m_lent = store.lines;
  }
  // The empty file name turns on the handle's cookie engine without reading a file, and "ALL"
  // empties whatever the handle held before, so the engine starts from the lent lines.
  curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
  curl_easy_setopt(easy, CURLOPT_COOKIELIST, "ALL");
  for (const auto& [key, line] : m_lent)
    curl_easy_setopt(easy, CURLOPT_COOKIELIST, line.c_str());
  return true;
}

void CookieLoan::TakeBack(CURL* easy) {
  if (!m_on || m_taken) return;
  // It is marked as taken before libcurl is asked, so a failed read is not retried.
  m_taken = true;
  curl_slist* raw = nullptr;
  if (curl_easy_getinfo(easy, CURLINFO_COOKIELIST, &raw) != CURLE_OK) return;
  const std::unique_ptr<curl_slist, SlistFree> list(raw);
  std::map<std::string, std::string> held;
  for (const curl_slist* item = list.get(); item; item = item->next) {
    std::string line = item->data;
    std::string key = KeyOf(line);
    if (!key.empty()) held[std::move(key)] = std::move(line);
  }
  Store& store = TheStore();
  const std::lock_guard lock(store.mutex);
  // A cookie lent and no longer held was ended by the server; one that
  // another request changed meanwhile stays as that request left it.
  for (const auto& [key, line] : m_lent) {
    if (held.count(key)) continue;
    const auto it = store.lines.find(key);
    if (it != store.lines.end() && it->second == line) {
      WipeText(it->second);
      store.lines.erase(it);
    }
  }
  for (auto& [key, line] : held) {
    const auto lent = m_lent.find(key);
    // A cookie the request left as it was lent is not written back, so a change another request
    // made to it meanwhile survives.
    if (lent != m_lent.end() && lent->second == line) {
      WipeText(line);
      continue;
    }
    auto it = store.lines.find(key);
    if (it == store.lines.end()) {
      // New keys beyond kMostCookies are dropped, while changes to keys already stored still
      // apply.
      if (store.lines.size() >= kMostCookies) {
        WipeText(line);
        continue;
      }
      store.lines.emplace(key, std::move(line));
    } else {
      WipeText(it->second);
      it->second = std::move(line);
    }
  }
}

void ForgetAllCookies() {
  Store& store = TheStore();
  const std::lock_guard lock(store.mutex);
  for (auto& [key, line] : store.lines)
    WipeText(line);
  store.lines.clear();
}

} // namespace qx::logins
