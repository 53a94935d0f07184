// qxws ftp -v: the FTP conversation on standard error, the password hidden.

#include "FtpServer.h"
#include "QxwsRunner.h"
#include "TestServers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace qx::test {
namespace {

// Standard error carries the conversation, server replies after "< " and commands after "> ", with
// PASS shown as *** and the password text nowhere, while the listing still reaches standard
// output.
TEST(QxwsFtpVerbose, ConversationShownWithoutThePassword) {
  TestFtpServer server;
  TempDir dir;
  // The password goes in a file so it never appears on the command line.
  std::ofstream(dir.File("password")) << server.Options().password << "\n";
  const Outcome o =
      RunQxws({"ftp", "ls", "ftp://127.0.0.1:" + std::to_string(server.Port()) + "/", "-v",
               "--user", server.Options().user, "--password-file", dir.File("password")});
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_NE(o.out.find("readme.txt"), std::string::npos);
  EXPECT_NE(o.err.find("< 220 "), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("> USER " + server.Options().user + "\n"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("> PASS ***\n"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("< 230"), std::string::npos) << o.err;
  EXPECT_EQ(o.err.find(server.Options().password), std::string::npos) << o.err;
}

} // namespace
} // namespace qx::test
