/*
 * Builds a private Kerberos realm, QX.TEST, with a KDC and an Apache server or forward proxy on
 * loopback for the tests. The constructor fills config templates with the directory and two free
 * ports, points the Kerberos environment variables at the results, creates the database, a user
 * principal and an HTTP service principal with their keytabs, and then starts krb5kdc and apache2,
 * waiting until each accepts connections. Kinit and Kdestroy fill and delete the credential cache.
 * Requests reads Apache's access log, and the destructor stops Apache before the KDC.
 */
#include "KerberosRealm.h"

#include "ServerProcess.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace qx::test {
namespace {

const std::string kFilesDir = std::string(QX_TEST_SERVERS_DIR) + "/kerberos";

// Every occurrence of each mark is replaced, in the order of `values`. The search resumes after
// the inserted text, so a value is never scanned for its own mark, but marks that an earlier value
// brings in are filled by later entries. An empty or unreadable template throws.
std::string Filled(const std::string& templateFile,
                   const std::vector<std::pair<std::string, std::string>>& values) {
  std::string text = ReadWholeFile(kFilesDir + "/" + templateFile);
  if (text.empty()) throw std::runtime_error("cannot read " + kFilesDir + "/" + templateFile);
  for (const auto& [mark, value] : values)
    for (auto at = text.find(mark); at != std::string::npos;
         at = text.find(mark, at + value.size()))
      text.replace(at, mark.size(), value);
  return text;
}

// Polls every 20 ms for up to 15 seconds. If the process exits or time runs out, it stops the
// process and throws with that process's output.
void WaitUntilAccepting(pid_t& pid, int port, const std::string& output, const std::string& what) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (!AcceptsOnLoopback(port)) {
    if (ProcessExited(pid) || std::chrono::steady_clock::now() > deadline) {
      StopProcess(pid);
      throw std::runtime_error(what + " did not start: " + ReadWholeFile(output));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

} // namespace

KerberosRealm::KerberosRealm(bool staleServiceKey, Role role)
    : m_cache(m_dir.File("ccache")), m_kdcPort(FreePort()), m_httpPort(FreePort()) {
  const std::string dir = m_dir.Path();
  std::vector<std::pair<std::string, std::string>> values = {
      {"@DIR@", dir},
      {"@KDC_PORT@", std::to_string(m_kdcPort)},
      {"@HTTP_PORT@", std::to_string(m_httpPort)},
      {"@MODULES@", "/usr/lib/apache2/modules"},
      // As root Apache serves as nobody, who must reach the keytab and the
      // pages; otherwise it serves as the test's user.
      {"@USER@", ::geteuid() == 0 ? "User nobody\nGroup nogroup" : ""}};
  // The proxy's lines are filled in with the rest.
  values.insert(values.begin(),
                {"@PROXY@", role == Role::ForwardProxy ? Filled("proxy.conf.in", {}) : ""});
  std::ofstream(m_dir.File("krb5.conf")) << Filled("krb5.conf.in", values);
  std::ofstream(m_dir.File("kdc.conf")) << Filled("kdc.conf.in", values);
  std::ofstream(m_dir.File("httpd.conf")) << Filled("httpd.conf.in", values);
  std::ofstream(m_dir.File("kadm5.acl")) << "";
  ::mkdir(m_dir.File("htdocs").c_str(), 0755);
  ::mkdir(m_dir.File("htdocs/secure").c_str(), 0755);
  std::ofstream(m_dir.File("htdocs/secure/page.txt")) << "kerberos page\n";
  // These are set before any Kerberos tool runs below, so those tools read the files just written,
  // and they stay set for the realm's lifetime.
  m_config = std::make_unique<ScopedEnv>("KRB5_CONFIG", m_dir.File("krb5.conf"));
  m_kdcProfile = std::make_unique<ScopedEnv>("KRB5_KDC_PROFILE", m_dir.File("kdc.conf"));
  m_ccName = std::make_unique<ScopedEnv>("KRB5CCNAME", "FILE:" + m_cache);

  Run({"kdb5_util", "create", "-s", "-r", "QX.TEST", "-P", "qx-master-key"}, "kdb5_util");
  const auto kadmin = [&](const std::string& query) {
    Run({"kadmin.local", "-r", "QX.TEST", "-q", query}, "kadmin.local " + query);
  };
  kadmin("addprinc -pw " + std::string(kPassword) + " " + kUser);
  // -norandkey keeps the password-derived key, so Kinit can get a ticket from this keytab alone.
  kadmin("ktadd -norandkey -k " + m_dir.File("alice.keytab") + " " + kUser);
  kadmin("addprinc -randkey HTTP/localhost");
  kadmin("ktadd -k " + m_dir.File("http.keytab") + " HTTP/localhost");
  // Changing the service key after the keytab was written leaves Apache holding an out-of-date
  // key.
  if (staleServiceKey) kadmin("cpw -randkey HTTP/localhost");
  ::chmod(dir.c_str(), 0755);
  ::chmod(m_dir.File("http.keytab").c_str(), 0644);

  const std::string kdcOut = m_dir.File("kdc.out");
  m_kdc = SpawnProcess({"krb5kdc", "-n", "-r", "QX.TEST"}, kdcOut);
  // The KDC must accept connections before Apache starts.
  WaitUntilAccepting(m_kdc, m_kdcPort, kdcOut, "krb5kdc");
  const std::string httpdOut = m_dir.File("httpd.out");
  // A proxy keeps the tunnels it opened while their client keeps them: it
  // serves with several processes, where a server answers from one. Those
  // run in a session of their own, since Apache ends its whole process
  // group when it stops (setsid keeps the process it starts).
  const std::string conf = m_dir.File("httpd.conf");
  m_httpd =
      SpawnProcess(role == Role::ForwardProxy
                       ? std::vector<std::string>{"setsid", "apache2", "-DFOREGROUND", "-f", conf}
                       : std::vector<std::string>{"apache2", "-X", "-f", conf},
                   httpdOut);
  // A throwing constructor runs no destructor, so the KDC already started is stopped here by hand.
  try {
    WaitUntilAccepting(m_httpd, m_httpPort, httpdOut, "apache2");
  } catch (...) {
    StopProcess(m_kdc);
    throw;
  }
}

KerberosRealm::~KerberosRealm() {
  StopProcess(m_httpd);
  StopProcess(m_kdc);
}

// Waits for the command and throws with the shared command log if it failed or did not exit
// normally.
void KerberosRealm::Run(const std::vector<std::string>& args, const std::string& what) const {
  const std::string log = m_dir.File("commands.log");
  pid_t pid = SpawnProcess(args, log);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error(what + " failed: " + ReadWholeFile(log));
}

void KerberosRealm::Kinit() const {
  Run({"kinit", "-k", "-t", m_dir.File("alice.keytab"), std::string(kUser) + "@QX.TEST"}, "kinit");
}

// Deleting the cache file is what removes the tickets.
void KerberosRealm::Kdestroy() const {
  ::unlink(m_cache.c_str());
}

std::string KerberosRealm::Url(const std::string& path) const {
  return "http://localhost:" + std::to_string(m_httpPort) + path;
}

// Polls for up to 2 seconds until at least `atLeast` non-empty lines exist. After the deadline it
// returns whatever it has, which may be fewer, and 0 returns at once.
std::vector<std::string> KerberosRealm::Requests(std::size_t atLeast) const {
  // Apache writes a request's log line once its answer has gone out.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (;;) {
    std::istringstream in(ReadWholeFile(m_dir.File("access.log")));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) lines.push_back(line);
    if (lines.size() >= atLeast || std::chrono::steady_clock::now() >= deadline) return lines;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

} // namespace qx::test
