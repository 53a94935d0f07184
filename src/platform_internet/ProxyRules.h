#pragma once

// How a session reaches a host: libcurl's standard proxy environment
// (preconfigured), directly, or through a named proxy unless the host is on
// the bypass list.

#include <quorvex/platform/WinTypes.h>

#include <optional>
#include <string>
#include <vector>

namespace qx::inet {

class ProxyRules {
public:
  ProxyRules() = default;
  // `proxy`: "host:port" entries, or "scheme=host:port" entries for one
  // scheme, separated by blanks or ';'. `bypass`: host names and "*"
  // patterns, "<local>" for names without a dot and loopback addresses.
  ProxyRules(DWORD accessType, const std::string& proxy, const std::string& bypass);

  // The proxy URL to set for a request to `host` over `scheme` ("http" or
  // "https"): empty for a direct connection, nullopt to leave libcurl's
  // environment handling in charge.
  std::optional<std::string> ProxyFor(const std::string& scheme, const std::string& host) const;

  bool Bypassed(const std::string& host) const;

  // Whether the user name or password of an entry ("user:pass@host:port"),
  // once percent-decoded as libcurl decodes it, holds CR, LF or NUL.
  bool CredentialsBreakLine() const;

private:
  DWORD m_accessType = 0; // INTERNET_OPEN_TYPE_PRECONFIG
  std::string m_anyScheme;
  std::vector<std::pair<std::string, std::string>> m_perScheme;
  std::vector<std::string> m_bypass;
  bool m_bypassLocal = false;
};

// Whether a proxy entry or URL ("user:pass@host:port", with or without a
// scheme) carries a login.
bool ProxyEntryHasLogin(const std::string& entry);

// The proxy libcurl takes from the environment for `scheme` ("http" or
// "https"), looked up as libcurl looks it up; "" when none is set.
std::string EnvironmentProxy(const std::string& scheme);

// Whether `text` matches `pattern`, where "*" stands for any run of
// characters; letters compare without case.
bool WildcardMatch(const std::string& pattern, const std::string& text);

} // namespace qx::inet
