// Logging in through the flat interface.

#include "FtpTestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>

namespace qx::test {
namespace {

using FtpLogin = FtpTest;

TEST_F(FtpLogin, WrongPasswordIsReported) {
  FtpConnectionPtr connection(QXGetFtpConnection(session.get(), "127.0.0.1",
                                                 server.Options().user.c_str(), "wrong",
                                                 static_cast<uint16_t>(server.Port())));
  EXPECT_EQ(connection, nullptr);
  EXPECT_EQ(qx::LastErrorCode, 12014);
  const auto reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].code, 1);
  EXPECT_EQ(reports[0].text, L"The password was not allowed\r\n");
  EXPECT_EQ(server.LoginFailures(), 1);
  EXPECT_EQ(server.Logins(), 0);
}

TEST_F(FtpLogin, UnreachableServerIsReported) {
  const int port = FreePort();
  FtpConnectionPtr connection(QXGetFtpConnection(session.get(), "127.0.0.1", "user", "password",
                                                 static_cast<uint16_t>(port)));
  EXPECT_EQ(connection, nullptr);
  EXPECT_EQ(qx::LastErrorCode, 12029);
  const auto reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].text, L"A connection with the server could not be established\r\n");
}

// A line break in the user name or password would make the rest of it a
// command of its own: the login is refused before anything is sent, and the
// right credentials still log in. (A C text cannot carry a NUL.)
TEST_F(FtpLogin, CredentialsWithALineBreakSendNothing) {
  WriteWholeFile(server.Path("victim.txt"), "keep me");
  const std::string user = server.Options().user;
  const std::string password = server.Options().password;
  for (const char* breakText : {"\r\n", "\n", "\r"}) {
    const std::string injected = std::string(breakText) + "DELE victim.txt";
    const std::pair<std::string, std::string> logins[] = {{user + injected, password},
                                                          {user, password + injected}};
    for (const auto& [name, secret] : logins) {
      SCOPED_TRACE(testing::PrintToString(name + " / " + secret));
      WebServiceClientFactory::ClearErrors();
      FtpConnectionPtr connection(QXGetFtpConnection(session.get(), "127.0.0.1", name.c_str(),
                                                     secret.c_str(),
                                                     static_cast<uint16_t>(server.Port())));
      EXPECT_EQ(connection, nullptr);
      EXPECT_EQ(qx::LastErrorCode, ERROR_INVALID_PARAMETER);
      const auto reports = Reports();
      EXPECT_EQ(reports.size(), 1u) << ReportTexts();
      if (reports.size() != 1) continue;
      EXPECT_EQ(reports[0].code, 1);
      EXPECT_EQ(reports[0].text, L"The parameter is incorrect: a user name or password contains "
                                 L"a line break or NUL character.\r\n");
    }
  }
  for (const auto& command : server.Commands())
    EXPECT_EQ(command.find("DELE"), std::string::npos) << command;
  EXPECT_EQ(server.Connections(), 0);
  EXPECT_EQ(ReadWholeFile(server.Path("victim.txt")), "keep me");

  WebServiceClientFactory::ClearErrors();
  auto connection = Connect();
  EXPECT_EQ(server.Logins(), 1);
}

bool SomethingListensOn(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool listening = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return listening;
}

// An empty user name logs in anonymously on port 21 whatever port is given.
// Where this process may listen on 127.0.0.1:21 (as root), a second server
// runs there and the login must reach it; elsewhere the connection must at
// least not go to the port given.
TEST(FtpAnonymousLogin, IgnoresThePortArgument) {
  WebServiceClientFactory::ClearErrors();
  CInternetSession session(L"qx-ftp-test");
  if (SomethingListensOn(21)) GTEST_SKIP() << "another program listens on 127.0.0.1:21";

  std::optional<TestFtpServer> onDefaultPort;
  try {
    FtpServerOptions options;
    options.port = 21;
    onDefaultPort.emplace(options);
  } catch (const std::exception&) {
    // Port 21 is out of reach for this process.
  }
  TestFtpServer onGivenPort; // anonymous logins welcome here too
  FtpConnectionPtr connection(QXGetFtpConnection(&session, "127.0.0.1", "", "ignored",
                                                 static_cast<uint16_t>(onGivenPort.Port())));
  EXPECT_EQ(onGivenPort.Connections(), 0);

  if (!onDefaultPort) {
    // Nothing of ours on port 21: the attempt went there and found no server
    // (or another test run's server, which came up in the meantime).
    if (!connection) {
      EXPECT_EQ(qx::LastErrorCode, 12029);
    }
    return;
  }
  ASSERT_NE(connection, nullptr) << "no anonymous login on port 21";
  EXPECT_EQ(onDefaultPort->Logins(), 1);
  const auto commands = onDefaultPort->Commands();
  EXPECT_NE(std::find(commands.begin(), commands.end(), "USER anonymous"), commands.end());
  // Anonymous may read, not write.
  FtpFindPtr find(QXGetFtpFileFind(connection.get()));
  EXPECT_TRUE(QXFindFtpFile(find.get(), "readme.txt"));
  TempDir local;
  WriteWholeFile(local.File("x.txt"), "x");
  EXPECT_FALSE(QXPutFtpFile(connection.get(), local.File("x.txt").c_str(), "upload/x.txt",
                            FTP_TRANSFER_TYPE_BINARY));
  EXPECT_EQ(qx::LastErrorCode, 12003);
}

// When that anonymous login fails, the caller gets the failure of the
// connection to port 21 alone: the port given is not named.
TEST(FtpAnonymousLogin, AFailureReportsTheDefaultPortsConnection) {
  WebServiceClientFactory::ClearErrors();
  CInternetSession session(L"qx-ftp-test");
  if (SomethingListensOn(21)) GTEST_SKIP() << "another program listens on 127.0.0.1:21";
  const int port = FreePort();
  FtpConnectionPtr connection(
      QXGetFtpConnection(&session, "127.0.0.1", "", "", static_cast<uint16_t>(port)));
  ASSERT_EQ(connection, nullptr);
  EXPECT_EQ(qx::LastErrorCode, 12029);
  const auto reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].text, L"A connection with the server could not be established\r\n");
}

} // namespace
} // namespace qx::test
