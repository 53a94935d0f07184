// qxws get against a server behind Kerberos: with a ticket from kinit the
// page comes with no question, and -v shows that Negotiate answered.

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

TEST(QxwsKerberos, WithoutATicketTheLoginIsAskedFor) {
  KerberosRealm realm;
  const Outcome run = RunQxws({"get", realm.Url()});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("wants a login (Basic, realm \"QX Kerberos\")"), std::string::npos)
      << run.err;
}

} // namespace
} // namespace qx::test
