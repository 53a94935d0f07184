// FTP transfers that fail on the server's side, through the flat interface:
// a data connection reset mid-file, active mode refused, a file the server
// does not have. Each ends with false, the code of what happened, its one
// report (for a refusal by the server, 12003, with the server's reply in it,
// which says what was refused), and no partial local file.

#include "OwnedHandles.h"
#include "RawServer.h"
#include "TestServers.h"
#include "transport/TransportTestSupport.h"

#include "frame/ModuleErrors.h"

#include <quorvex/flat/QXFlat.h>
#include <quorvex/platform/Ftp.h>
#include <quorvex/platform/WinTypes.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

using namespace qx::test;

namespace {

struct FtpCase {
  const char* name;
  bool refusePort;      // the server answers EPRT and PORT with 500
  const char* remote;   // the file asked for
  DWORD error;          // QXGetErrorCode afterwards
  const wchar_t* reply; // the server's reply in the report's text; null: none
};

class FlatFtpFaults : public ::testing::TestWithParam<FtpCase> {
protected:
  void SetUp() override { ClearReports(); }
  void TearDown() override { ClearReports(); }
  TempDir dir;
  ScopedEnv noProxy{"ftp_proxy", std::nullopt};
};

TEST_P(FlatFtpFaults, FailWithOneReportAndNoLocalFile) {
  const auto& c = GetParam();
  std::vector<std::string> arguments;
  if (c.refusePort) arguments.push_back("--refuse-port");
  RawServer server("qx_raw_ftp_server.py", arguments);
  SessionHandle session(QXCreateSession("qx-test"));
  ASSERT_TRUE(session);
  ASSERT_TRUE(QXSetSessionTimeout(session.get(), 5000, 2000, 2000));
  FtpConnectionHandle ftp(QXGetFtpConnection(session.get(), "127.0.0.1", "qx", "pw",
                                             static_cast<uint16_t>(server.Port())));
  ASSERT_TRUE(ftp);
  const std::string local = dir.File("copy.txt");
  EXPECT_FALSE(QXGetFtpFile(ftp.get(), c.remote, local.c_str(), 0, FILE_ATTRIBUTE_NORMAL,
                            FTP_TRANSFER_TYPE_BINARY));
  EXPECT_EQ(c.error, QXGetErrorCode());
  const auto reports = Reports();
  ASSERT_EQ(1u, reports.size());
  EXPECT_EQ(1, reports[0].code);
  if (c.reply)
    EXPECT_EQ(L"The server refused the request: " + std::wstring(c.reply) + L"\r\n",
              reports[0].text);
  else
    EXPECT_EQ(FormatSystemText(c.error), reports[0].text);
  EXPECT_FALSE(std::filesystem::exists(local)) << "a partial file stayed on disk";

  // The connection still serves a good transfer.
  ClearReports();
  if (!c.refusePort) {
    EXPECT_TRUE(QXGetFtpFile(ftp.get(), "ok.txt", local.c_str(), 0, FILE_ATTRIBUTE_NORMAL,
                             FTP_TRANSFER_TYPE_BINARY));
    EXPECT_EQ(17u * 4096u, std::filesystem::file_size(local));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Servers, FlatFtpFaults,
    ::testing::Values(
        FtpCase{"DataConnectionReset", false, "drop.txt", ERROR_INTERNET_CONNECTION_RESET, nullptr},
        FtpCase{"PortRefused", true, "ok.txt", ERROR_INTERNET_EXTENDED_ERROR, L"500 PORT refused."},
        FtpCase{"MissingFile", false, "missing.txt", ERROR_INTERNET_EXTENDED_ERROR,
                L"550 No such file."}),
    [](const auto& info) { return std::string(info.param.name); });

// Active mode: the server connects to a port of ours, which any process of
// the machine could reach first. A data connection from another address
// than the server's is refused, and what it sent is not saved; the server's
// own is served.
TEST(FlatFtpDataConnection, OnlyTheServersAddressMayDeliver) {
  struct Case {
    const char* source; // the address the server's data connection comes from
    bool served;
  };
  const ScopedEnv noProxy{"ftp_proxy", std::nullopt};
  for (const Case c : {Case{"127.0.0.2", false}, Case{"127.0.0.1", true}}) {
    SCOPED_TRACE(c.source);
    ClearReports();
    TempDir dir;
    RawServer server("qx_raw_ftp_server.py", {"--data-source", c.source});
    SessionHandle session(QXCreateSession("qx-test"));
    ASSERT_TRUE(session);
    ASSERT_TRUE(QXSetSessionTimeout(session.get(), 5000, 2000, 2000));
    FtpConnectionHandle ftp(QXGetFtpConnection(session.get(), "127.0.0.1", "qx", "pw",
                                               static_cast<uint16_t>(server.Port())));
    ASSERT_TRUE(ftp);
    const std::string local = dir.File("copy.txt");
    const bool done = QXGetFtpFile(ftp.get(), "ok.txt", local.c_str(), 0, FILE_ATTRIBUTE_NORMAL,
                                   FTP_TRANSFER_TYPE_BINARY);
    EXPECT_EQ(c.served, done);
    if (c.served) {
      std::ifstream saved(local);
      std::string first;
      std::getline(saved, first);
      EXPECT_EQ("Quorvex FTP test", first);
      EXPECT_TRUE(Reports().empty());
      continue;
    }
    EXPECT_EQ(DWORD{ERROR_INTERNET_CANNOT_CONNECT}, QXGetErrorCode());
    const auto reports = Reports();
    ASSERT_EQ(1u, reports.size());
    EXPECT_EQ(FormatSystemText(ERROR_INTERNET_CANNOT_CONNECT), reports[0].text);
    EXPECT_FALSE(std::filesystem::exists(local)) << "the planted bytes were saved";
  }
  ClearReports();
}

} // namespace
