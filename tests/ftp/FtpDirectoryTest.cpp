// The remote current directory through the flat interface.

#include "FtpTestSupport.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace qx::test {
namespace {

using FtpDirectory = FtpTest;

void ClearErrorState() {
  WebServiceClientFactory::ClearErrors();
  qx::LastErrorCode = 0;
}

std::string Current(CFtpConnection* connection) {
  char buffer[256] = "unset";
  uint32_t size = sizeof buffer;
  EXPECT_TRUE(QXGetCurrentFtpDirectory(connection, buffer, &size));
  return buffer;
}

struct ChangeCase {
  const char* directory;
  bool ok;
  const char* after;
};

TEST_F(FtpDirectory, RelativeAbsoluteParentAndMissing) {
  const ChangeCase cases[] = {
      {"sub", true, "/sub"},
      {"deeper", true, "/sub/deeper"},
      {"..", true, "/sub"},
      {"/empty", true, "/empty"},
      {"/", true, "/"},
      {"sub/deeper", true, "/sub/deeper"},
      {"missing", false, "/sub/deeper"},
      {"/nowhere/at/all", false, "/sub/deeper"},
  };
  auto connection = Connect();
  EXPECT_EQ(Current(connection.get()), "/");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.directory);
    WebServiceClientFactory::ClearErrors();
    qx::LastErrorCode = 0;
    EXPECT_EQ(QXSetCurrentFtpDirectory(connection.get(), c.directory), c.ok) << ReportTexts();
    EXPECT_EQ(Current(connection.get()), c.after);
    if (c.ok) {
      EXPECT_TRUE(Reports().empty()) << ReportTexts();
      continue;
    }
    // One report: the refusal, with the server's own reply.
    EXPECT_EQ(qx::LastErrorCode, 12003);
    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 1u) << ReportTexts();
    EXPECT_EQ(reports[0].code, 1);
    EXPECT_EQ(reports[0].text.rfind(L"The server refused the request: 550 ", 0), 0u)
        << ReportTexts();
  }
}

TEST_F(FtpDirectory, TransfersAreRelativeToTheCurrentDirectory) {
  auto connection = Connect();
  ASSERT_TRUE(QXSetCurrentFtpDirectory(connection.get(), "sub"));
  const std::string target = local.File("inner.txt");
  ASSERT_TRUE(QXGetFtpFile(connection.get(), "inner.txt", target.c_str(), 1, FILE_ATTRIBUTE_NORMAL,
                           FTP_TRANSFER_TYPE_BINARY))
      << ReportTexts();
  EXPECT_EQ(ReadWholeFile(target), "inner\n");
  ASSERT_TRUE(
      QXPutFtpFile(connection.get(), target.c_str(), "deeper/copy.txt", FTP_TRANSFER_TYPE_BINARY));
  EXPECT_EQ(ReadWholeFile(server.Path("sub/deeper/copy.txt")), "inner\n");
}

TEST_F(FtpDirectory, ShortBufferGetsACutTerminatedText) {
  auto connection = Connect();
  ASSERT_TRUE(QXSetCurrentFtpDirectory(connection.get(), "/sub/deeper"));
  char buffer[16];
  std::memset(buffer, 'x', sizeof buffer);
  uint32_t size = 5;
  EXPECT_TRUE(QXGetCurrentFtpDirectory(connection.get(), buffer, &size));
  EXPECT_STREQ(buffer, "/sub");
  EXPECT_EQ(buffer[5], 'x');
  EXPECT_EQ(size, 5u); // read, never written
}

TEST_F(FtpDirectory, LineBreaksCannotSmuggleInCommands) {
  auto connection = Connect();
  server.ClearLog();
  EXPECT_FALSE(QXSetCurrentFtpDirectory(connection.get(), "sub\r\nDELE /readme.txt"));
  EXPECT_EQ(qx::LastErrorCode, 123);
  EXPECT_EQ(Reports().size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(server.Path("readme.txt")));
  for (const auto& command : server.Commands())
    EXPECT_NE(command.rfind("DELE", 0), 0u) << command;
  EXPECT_EQ(Current(connection.get()), "/");
}

// The server's own directory is where the connection stands: once it is
// removed under the connection, changes still go where the server takes them.
TEST_F(FtpDirectory, RemovedCurrentDirectoryDoesNotStickTheConnection) {
  std::filesystem::create_directories(server.Path("sub/doomed"));
  std::filesystem::create_directories(server.Path("empty/doomed"));
  auto connection = Connect();

  ASSERT_TRUE(QXSetCurrentFtpDirectory(connection.get(), "/sub/doomed")) << ReportTexts();
  std::filesystem::remove(server.Path("sub/doomed"));
  EXPECT_TRUE(QXSetCurrentFtpDirectory(connection.get(), "..")) << ReportTexts();
  EXPECT_EQ(Current(connection.get()), "/sub");

  ASSERT_TRUE(QXSetCurrentFtpDirectory(connection.get(), "/empty/doomed")) << ReportTexts();
  std::filesystem::remove(server.Path("empty/doomed"));
  EXPECT_TRUE(QXSetCurrentFtpDirectory(connection.get(), "/upload")) << ReportTexts();
  EXPECT_EQ(Current(connection.get()), "/upload");
  EXPECT_TRUE(Reports().empty()) << ReportTexts();

  // Transfers name absolute paths; they never move the server's directory.
  server.ClearLog();
  const std::string copy = local.File("readme.txt");
  ASSERT_TRUE(QXGetFtpFile(connection.get(), "/readme.txt", copy.c_str(), 0, FILE_ATTRIBUTE_NORMAL,
                           FTP_TRANSFER_TYPE_BINARY))
      << ReportTexts();
  FtpFindPtr find(QXGetFtpFileFind(connection.get()));
  EXPECT_TRUE(QXFindFtpFile(find.get(), "*")) << ReportTexts();
  for (const auto& command : server.Commands())
    EXPECT_NE(command.rfind("CWD", 0), 0u) << command;
  EXPECT_TRUE(QXSetCurrentFtpDirectory(connection.get(), "../sub")) << ReportTexts();
  EXPECT_EQ(Current(connection.get()), "/sub");
}

TEST_F(FtpDirectory, RefusedChangeLeavesTheConnectionWhereItWas) {
  auto connection = Connect();
  ASSERT_TRUE(QXSetCurrentFtpDirectory(connection.get(), "sub"));
  ClearErrorState();
  EXPECT_FALSE(QXSetCurrentFtpDirectory(connection.get(), "readme.txt"));
  EXPECT_EQ(qx::LastErrorCode, 12003);
  EXPECT_EQ(Reports().size(), 1u) << ReportTexts();
  // Still usable, still in /sub: a relative change goes from there.
  EXPECT_EQ(Current(connection.get()), "/sub");
  EXPECT_TRUE(QXSetCurrentFtpDirectory(connection.get(), "deeper")) << ReportTexts();
  EXPECT_EQ(Current(connection.get()), "/sub/deeper");
}

// The answer is the server's, asked each time: what it says about a
// directory it was told to enter, and nothing at all once it is gone.
TEST_F(FtpDirectory, CurrentDirectoryIsAskedOfTheServer) {
  std::filesystem::create_directories(server.Path("say \"hello\""));
  auto connection = Connect();
  ASSERT_TRUE(QXSetCurrentFtpDirectory(connection.get(), "say \"hello\"")) << ReportTexts();
  server.ClearLog();
  EXPECT_EQ(Current(connection.get()), "/say \"hello\"");
  const auto commands = server.Commands();
  EXPECT_NE(std::find(commands.begin(), commands.end(), "PWD"), commands.end());

  server.Stop();
  ClearErrorState();
  char buffer[64] = "untouched";
  uint32_t size = sizeof buffer;
  EXPECT_FALSE(QXGetCurrentFtpDirectory(connection.get(), buffer, &size));
  EXPECT_STREQ(buffer, "untouched");
  EXPECT_NE(qx::LastErrorCode, 0);
  const auto reports = Reports();
  ASSERT_EQ(reports.size(), 1u) << ReportTexts();
  EXPECT_EQ(reports[0].code, 1);
  EXPECT_FALSE(reports[0].text.empty());
}

// The server goes and comes back on the same port, as after a restart or an
// idle time-out: the next call logs in again on a new control connection,
// which starts at the login's directory. A relative change still goes from
// where the connection stood.
TEST_F(FtpDirectory, RelativeChangeAfterANewLoginGoesFromWhereItStood) {
  auto connection = Connect();
  ASSERT_TRUE(QXSetCurrentFtpDirectory(connection.get(), "sub")) << ReportTexts();
  server.Stop();
  FtpServerOptions options = server.Options();
  options.port = server.Port();
  TestFtpServer again(options);
  EXPECT_TRUE(QXSetCurrentFtpDirectory(connection.get(), "deeper")) << ReportTexts();
  EXPECT_EQ(again.Logins(), 1);
  EXPECT_EQ(Current(connection.get()), "/sub/deeper");
}

} // namespace
} // namespace qx::test
