/*
 * Turns a session's access type, proxy list and bypass list into a proxy decision for each
 * request. The constructor splits both lists once into an entry for any scheme, entries for one
 * scheme, bypass patterns and a flag for local names. ProxyFor then picks the entry for the scheme
 * and asks Bypassed, which matches the host against the patterns with WildcardMatch. The helpers
 * read an entry's percent-decoded user information, and read the proxy environment variables in
 * libcurl's order.
 */
#include "ProxyRules.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace qx::inet {
namespace {

// Any run of blanks, tabs, CR, LF, ';' or ',' ends an item, and empty items are dropped: "a;; b,c"
// gives "a", "b" and "c".
std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> items;
  std::string current;
  for (const char c : text) {
    if (c == ' ' || c == ';' || c == ',' || c == '\t' || c == '\r' || c == '\n') {
      if (!current.empty()) items.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) items.push_back(current);
  return items;
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

bool IsLoopback(const std::string& host) {
  std::string bare = host;
  if (bare.size() > 2 && bare.front() == '[' && bare.back() == ']')
    bare = bare.substr(1, bare.size() - 2);
  in_addr v4{};
  if (inet_pton(AF_INET, bare.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, bare.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}

// "http://host:port" for an entry given as "host:port" or with a scheme.
std::string ProxyUrl(const std::string& entry) {
  if (entry.find("://") != std::string::npos) return entry;
  return "http://" + entry;
}

// A bypass entry may carry a scheme and a port; only the host part counts.
std::string BypassHost(std::string entry) {
  if (const auto pos = entry.find("://"); pos != std::string::npos) entry = entry.substr(pos + 3);
  if (!entry.empty() && entry.front() != '[') {
    if (const auto colon = entry.rfind(':'); colon != std::string::npos && entry.find(':') == colon)
      entry = entry.substr(0, colon);
  }
  return entry;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The user information of an entry ("user:pass" before the host's "@"),
// percent-decoded.
std::string UserInfo(const std::string& entry) {
  const auto scheme = entry.find("://");
  const std::size_t start = scheme == std::string::npos ? 0 : scheme + 3;
  const auto at = entry.rfind('@');
  // The last "@" ends the user information, so the password itself may hold "@": "u@x:p@host"
  // gives "u@x:p". An "@" inside the scheme, or none at all, means there is no login.
  if (at == std::string::npos || at < start) return {};
  std::string decoded;
  for (std::size_t i = start; i < at; ++i) {
    // A '%' is decoded only when two hex digits follow it before the "@"; anything else is copied
    // as it is. For example, "a%3Ab" gives "a:b".
    if (entry[i] == '%' && i + 2 < at && HexValue(entry[i + 1]) >= 0 &&
        HexValue(entry[i + 2]) >= 0) {
      decoded += static_cast<char>(HexValue(entry[i + 1]) * 16 + HexValue(entry[i + 2]));
      i += 2;
    } else {
      decoded += entry[i];
    }
  }
  return decoded;
}

bool EntryCredentialsBreakLine(const std::string& entry) {
  // The view is three characters long so that the NUL belongs to the searched set.
  return UserInfo(entry).find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos;
}

} // namespace

bool ProxyEntryHasLogin(const std::string& entry) {
  return !UserInfo(entry).empty();
}

std::string EnvironmentProxy(const std::string& scheme) {
  // The scheme's own variable (HTTP_PROXY in upper case is not read: a CGI
  // request may set it), then the one for all schemes.
  const std::vector<const char*> names =
      scheme == "https"
          ? std::vector<const char*>{"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}
          : std::vector<const char*>{"http_proxy", "all_proxy", "ALL_PROXY"};
  for (const char* name : names) {
    const char* value = std::getenv(name);
    // A variable that is set but empty is skipped as if unset.
    if (value && *value) return value;
  }
  return {};
}

// A star first matches nothing. On a later mismatch, the match goes back to just after the star,
// and the star takes one more character. So "*.corp" matches "a.corp" but not "corp", because the
// text runs out while '.' is still unmatched.
bool WildcardMatch(const std::string& pattern, const std::string& text) {
  std::size_t p = 0, t = 0, star = std::string::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && std::tolower(static_cast<unsigned char>(pattern[p])) ==
                                         std::tolower(static_cast<unsigned char>(text[t]))) {
      ++p;
      ++t;
    } else if (star != std::string::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*')
    ++p;
  return p == pattern.size();
}

ProxyRules::ProxyRules(DWORD accessType, const std::string& proxy, const std::string& bypass)
    : m_accessType(accessType) {
  for (const auto& entry : SplitList(proxy)) {
    const auto eq = entry.find('=');
    // Only the first entry without "=" is kept. Scheme names are lowered, and every scheme entry
    // is stored, including repeats.
    if (eq == std::string::npos)
      m_anyScheme = m_anyScheme.empty() ? entry : m_anyScheme;
    else
      m_perScheme.emplace_back(Lower(entry.substr(0, eq)), entry.substr(eq + 1));
  }
  for (const auto& entry : SplitList(bypass)) {
    // "<local>" is recognised in any case; every other entry keeps only its host part.
    if (Lower(entry) == "<local>")
      m_bypassLocal = true;
    else
      m_bypass.push_back(BypassHost(entry));
  }
}

bool ProxyRules::CredentialsBreakLine() const {
  return EntryCredentialsBreakLine(m_anyScheme) ||
         std::any_of(m_perScheme.begin(), m_perScheme.end(),
                     [](const auto& entry) { return EntryCredentialsBreakLine(entry.second); });
}

bool ProxyRules::Bypassed(const std::string& host) const {
  if (m_bypassLocal && (host.find('.') == std::string::npos || IsLoopback(host))) {
    // An IPv6 literal has no dot but is not a local name unless loopback.
    if (host.find(':') == std::string::npos || IsLoopback(host)) return true;
  }
  return std::any_of(m_bypass.begin(), m_bypass.end(),
                     [&](const std::string& pattern) { return WildcardMatch(pattern, host); });
}

std::optional<std::string> ProxyRules::ProxyFor(const std::string& scheme,
                                                const std::string& host) const {
  if (m_accessType == 1) return std::string(); // INTERNET_OPEN_TYPE_DIRECT
  if (m_accessType != 3) return std::nullopt;  // preconfigured: the environment
  std::string entry = m_anyScheme;
  // The last entry for the scheme overrides the entry for any scheme.
  for (const auto& [name, value] : m_perScheme)
    if (name == scheme) entry = value;
  // No entry for this scheme, or a bypassed host, means a direct connection.
  if (entry.empty() || Bypassed(host)) return std::string();
  return ProxyUrl(entry);
}

} // namespace qx::inet
