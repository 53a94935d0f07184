// qxws get against a server, and through a proxy, behind Kerberos: with a
// ticket from kinit the page comes with no question, and -v shows that
// Negotiate answered.

#include "KerberosRealm.h"
#include "QxwsRunner.h"

#include <gtest/gtest.h>

namespace qx::test {
namespace {

TEST(QxwsKerberos, WithATicketVerboseShowsNegotiateAndThePageComes) {
  KerberosRealm realm;
  realm.Kinit();
  const Outcome run = RunQxws({"get", realm.Url(), "-v", "--no-cache"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "kerberos page\n");
  EXPECT_NE(run.err.find("Authorization: Negotiate ***"), std::string::npos) << run.err;
  // No token of either side.
  EXPECT_EQ(run.err.find("Negotiate YII"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("Negotiate oY"), std::string::npos) << run.err;
}

TEST(QxwsKerberos, ThroughAProxyWithATicketVerboseShowsNegotiate) {
  KerberosRealm realm(false, KerberosRealm::Role::ForwardProxy);
  TestHttpServer server;
  Route r;
  r.body = "through";
  server.AddRoute(r);
  realm.Kinit();
  const Outcome run = RunQxws(
      {"get", server.Url("/", "localhost"), "--proxy", realm.ProxyHostPort(), "-v", "--no-cache"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "through");
  EXPECT_NE(run.err.find("Proxy-Authorization: Negotiate ***"), std::string::npos) << run.err;
  // The proxy's own token, in its answer, is hidden too.
  EXPECT_NE(run.err.find("Proxy-Authenticate: Negotiate ***"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("Negotiate YII"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("Negotiate oY"), std::string::npos) << run.err;
}

TEST(QxwsKerberos, WithoutATicketTheLoginIsAskedFor) {
  KerberosRealm realm;
  const Outcome run = RunQxws({"get", realm.Url()});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("wants a login (Basic, realm \"QX Kerberos\")"), std::string::npos)
      << run.err;
}

} // namespace
} // namespace qx::test
