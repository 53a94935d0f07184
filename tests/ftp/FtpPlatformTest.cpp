// The platform's FTP classes directly: what the flat functions do not reach.

#include "FtpTestSupport.h"

#include <quorvex/platform/LastError.h>

#include <algorithm>

#include <sys/stat.h>

namespace qx::test {
namespace {

using FtpPlatform = FtpTest;

// Logs in as the server's user through the platform's session, passing the passive flag straight
// through; the unique_ptr owns the returned connection and deletes it when it goes out of scope.
std::unique_ptr<CFtpConnection> Open(CInternetSession& session, const TestFtpServer& server,
                                     BOOL passive) {
  const std::wstring user = Widen(server.Options().user);
  const std::wstring password = Widen(server.Options().password);
  return std::unique_ptr<CFtpConnection>(
      session.GetFtpConnection(L"127.0.0.1", user.c_str(), password.c_str(),
                               static_cast<INTERNET_PORT>(server.Port()), passive));
}

// Runs action and returns the code of the CInternetException it throws, after checking that the
// thread's last error holds the same code. An action that throws nothing returns 0, so it fails
// any comparison with an expected code.
template <class Action> DWORD ThrownCode(Action action) {
  try {
    action();
  } catch (const CInternetException& e) {
    EXPECT_EQ(GetLastError(), e.m_dwError);
    return e.m_dwError;
  }
  return 0;
}

TEST_F(FtpPlatform, PassiveModeListsAndTransfers) {
  auto connection = Open(*session, server, TRUE);
  CFtpFileFind find(connection.get());
  ASSERT_TRUE(find.FindFile(L"sub/*.txt"));
  // Only inner.txt matches, so FindNextFile returns FALSE at once. It has still fetched that
  // entry, which GetFileName reads below.
  EXPECT_FALSE(find.FindNextFile());
  EXPECT_EQ(find.GetFileName(), L"inner.txt");
  EXPECT_FALSE(find.IsDirectory());
  ASSERT_TRUE(connection->GetFile(L"sub/inner.txt", Widen(local.File("i.txt")).c_str()));
  EXPECT_EQ(ReadWholeFile(local.File("i.txt")), "inner\n");
  const auto commands = server.Commands();
  // rfind(x, 0) == 0 tests for a prefix. At least one passive-mode request must appear, and no
  // command may start with an active-mode one.
  EXPECT_TRUE(std::any_of(commands.begin(), commands.end(), [](const std::string& c) {
    return c.rfind("EPSV", 0) == 0 || c.rfind("PASV", 0) == 0;
  }));
  for (const auto& c : commands)
    EXPECT_TRUE(c.rfind("EPRT", 0) != 0 && c.rfind("PORT", 0) != 0) << c;
}

TEST_F(FtpPlatform, ConnectingThrowsThePlatformsCodes) {
  const std::wstring user = Widen(server.Options().user);
  const auto port = static_cast<INTERNET_PORT>(server.Port());
  const auto unused = static_cast<INTERNET_PORT>(FreePort());
  struct Case {
    const char* what;
    const wchar_t* server;
    const wchar_t* password;
    INTERNET_PORT port;
    DWORD code;
  };
  const Case cases[] = {
      {"wrong password", L"127.0.0.1", L"wrong", port, 12014},
      {"nothing listens", L"127.0.0.1", L"x", unused, 12029},
      {"empty server", L"", L"x", port, 12005},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ThrownCode([&] {
                // The result is deleted at once so a call that wrongly succeeds does not leak;
                // ThrownCode then returns 0 and the case fails.
                delete session->GetFtpConnection(c.server, user.c_str(), c.password, c.port);
              }),
              c.code);
  }
}

TEST_F(FtpPlatform, ConnectTimeOutOfTheSession) {
  StalledListener stalled;
  // A 300 ms connect timeout on the session makes the attempt against the stalled listener end
  // with 12002 instead of waiting on it.
  ASSERT_TRUE(session->SetOption(INTERNET_OPTION_CONNECT_TIMEOUT, DWORD{300}));
  EXPECT_EQ(ThrownCode([&] {
              delete session->GetFtpConnection(L"127.0.0.1", L"u", L"p",
                                               static_cast<INTERNET_PORT>(stalled.Port()));
            }),
            12002u);
}

TEST_F(FtpPlatform, ProxyVariablesDoNotCarryFtp) {
  // Both variables point at port 1 on loopback. The login still reaching the test server shows
  // that neither was used for FTP.
  ScopedEnv ftpProxy("ftp_proxy", "http://127.0.0.1:1");
  ScopedEnv allProxy("all_proxy", "http://127.0.0.1:1");
  auto connection = Open(*session, server, FALSE);
  EXPECT_EQ(server.Logins(), 1);
}

TEST_F(FtpPlatform, ServerReplyOfARefusal) {
  auto connection = Open(*session, server, FALSE);
  EXPECT_FALSE(connection->GetFile(L"missing.bin", Widen(local.File("m.bin")).c_str()));
  EXPECT_EQ(GetLastError(), 12003u);
  DWORD code = 0;
  std::wstring text;
  // The server's last reply is kept after the failed GetFile: its code is 550 and its text starts
  // with that code.
  ASSERT_TRUE(InternetGetLastResponseInfo(code, text));
  EXPECT_EQ(code, 550u);
  EXPECT_EQ(text.rfind(L"550 ", 0), 0u);
}

TEST_F(FtpPlatform, NamesBeyondAscii) {
  WriteWholeFile(server.Path("sub/carte-\xc3\xa9t\xc3\xa9.txt"), "summer\n");
  auto connection = Open(*session, server, FALSE);
  ASSERT_TRUE(connection->SetCurrentDirectory(L"sub"));
  CFtpFileFind find(connection.get());
  ASSERT_TRUE(find.FindFile(L"carte-*"));
  find.FindNextFile();
  // The non-ASCII bytes written on the server's disk come back as this wide name. The same name is
  // then handed back unchanged to fetch the file into a local path that is also non-ASCII.
  EXPECT_EQ(find.GetFileName(), L"carte-\u00e9t\u00e9.txt");
  const std::wstring target = Widen(local.File("\xc3\xa9t\xc3\xa9.txt"));
  ASSERT_TRUE(connection->GetFile(find.GetFileName().c_str(), target.c_str()));
  EXPECT_EQ(ReadWholeFile(local.File("\xc3\xa9t\xc3\xa9.txt")), "summer\n");
}

TEST_F(FtpPlatform, ReadOnlyAttributeOfTheLocalFile) {
  auto connection = Open(*session, server, FALSE);
  const struct {
    DWORD attributes;
    bool writable;
  } cases[] = {{FILE_ATTRIBUTE_NORMAL, true}, {FILE_ATTRIBUTE_READONLY, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attributes);
    const std::string target = local.File("readme-" + std::to_string(c.attributes) + ".txt");
    ASSERT_TRUE(connection->GetFile(L"readme.txt", Widen(target).c_str(), TRUE, c.attributes));
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    // The owner's write bit follows the attribute asked for, while the owner's read bit stays set
    // in both cases.
    EXPECT_EQ((info.st_mode & S_IWUSR) != 0, c.writable);
    EXPECT_NE(info.st_mode & S_IRUSR, 0u);
  }
}

TEST_F(FtpPlatform, ClosedConnectionRefusesWork) {
  auto connection = Open(*session, server, FALSE);
  // Close logs out, so each later call fails with last error 6, and the server's command log holds
  // QUIT.
  connection->Close();
  std::wstring directory;
  EXPECT_FALSE(connection->GetCurrentDirectory(directory));
  EXPECT_EQ(GetLastError(), 6u);
  EXPECT_FALSE(connection->SetCurrentDirectory(L"sub"));
  EXPECT_EQ(GetLastError(), 6u);
  CFtpFileFind find(connection.get());
  EXPECT_FALSE(find.FindFile(L"*"));
  EXPECT_EQ(GetLastError(), 6u);
  // The server saw the log-out.
  const auto commands = server.Commands();
  EXPECT_NE(std::find(commands.begin(), commands.end(), "QUIT"), commands.end());
}

} // namespace
} // namespace qx::test
