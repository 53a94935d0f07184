#pragma once

// A Kerberos realm of the test's own (QX.TEST): krb5kdc on a free port of
// 127.0.0.1 with the user alice and the service HTTP/localhost, and Apache
// with mod_auth_gssapi guarding /secure/ by Negotiate and by Basic checked
// against the realm; as a forward proxy, it guards every request it passes
// on the same way (407, Proxy-Authenticate). KRB5_CONFIG, KRB5_KDC_PROFILE and KRB5CCNAME point
// into the fixture's folder for its lifetime (the ticket cache starts empty). Built from the files
// in kerberos/; failures to start throw std::runtime_error.

#include "TestServers.h"

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace qx::test {

class KerberosRealm {
public:
  static constexpr const char* kUser = "alice";
  static constexpr const char* kPassword = "alice-kerberos-pw";

  enum class Role { Server, ForwardProxy };

  // `staleServiceKey`: the service's key changes in the KDC after Apache's
  // keytab was written, so that every ticket for it is refused.
  explicit KerberosRealm(bool staleServiceKey = false, Role role = Role::Server);
  ~KerberosRealm();
  KerberosRealm(const KerberosRealm&) = delete;
  KerberosRealm& operator=(const KerberosRealm&) = delete;

  // Gets alice a ticket into the cache, as kinit does; Kdestroy empties it.
  void Kinit() const;
  void Kdestroy() const;

  // "http://localhost:port" + path; /secure/page.txt holds "kerberos page".
  std::string Url(const std::string& path = "/secure/page.txt") const;
  int Port() const noexcept { return m_httpPort; }
  // "localhost:port": Apache as the proxy (Role::ForwardProxy).
  std::string ProxyHostPort() const { return "localhost:" + std::to_string(m_httpPort); }
  // The requests Apache answered, "METHOD URI PROTOCOL STATUS" each; waits
  // up to two seconds for at least `atLeast` of them.
  std::vector<std::string> Requests(std::size_t atLeast = 0) const;
  const std::string& CacheFile() const { return m_cache; }

private:
  void Run(const std::vector<std::string>& args, const std::string& what) const;

  TempDir m_dir;
  std::string m_cache;
  std::unique_ptr<ScopedEnv> m_config, m_kdcProfile, m_ccName;
  int m_kdcPort = 0;
  int m_httpPort = 0;
  pid_t m_kdc = -1;
  pid_t m_httpd = -1;
};

} // namespace qx::test
