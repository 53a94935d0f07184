// The remote current directory through the flat interface.

#include "FtpTestSupport.h"

#include <cstring>
#include <filesystem>

namespace qx::test {
namespace {

using FtpDirectory = FtpTest;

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
    // The extended error, then the server's own reply.
    EXPECT_EQ(qx::LastErrorCode, 12003);
    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 2u) << ReportTexts();
    EXPECT_EQ(reports[0].text,
              L"An extended error was returned from the server. This is typically a string or "
              L"buffer containing a verbose error message. Call InternetGetLastResponseInfo to "
              L"retrieve the error text.\r\n");
    EXPECT_EQ(reports[1].text.rfind(L"550 ", 0), 0u) << ReportTexts();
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

} // namespace
} // namespace qx::test
