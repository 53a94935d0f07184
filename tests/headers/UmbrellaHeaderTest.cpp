// A host that includes only <quorvex/WebServiceUtil.h> and links only the
// shared library: the trace handler and FTP, against a real FTP server.

#include <quorvex/WebServiceUtil.h>

#include "FtpServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// Keeps only the text of FTP command events. userData must point to a std::vector<std::string>
// that outlives the handler's installation.
void Collect(const QXTraceEvent* event, void* userData) {
  if (event->kind == QXTraceFtpCommand)
    static_cast<std::vector<std::string>*>(userData)->emplace_back(event->text);
}

// Logs in twice, once through the class interface and once through the flat functions, with one
// trace handler recording both.
TEST(UmbrellaHeader, AHostUsesTheTraceAndFtpThroughItAlone) {
  qx::test::TestFtpServer server;
  std::vector<std::string> commands;
  QXSetTraceHandler(Collect, &commands);
  {
    // The platform's FTP classes.
    CInternetSession session(L"umbrella");
    // Builds the wide strings char by char from the narrow options; this is a plain widening,
    // which is exact for ASCII.
    const std::wstring user(server.Options().user.begin(), server.Options().user.end());
    const std::wstring password(server.Options().password.begin(), server.Options().password.end());
    std::unique_ptr<CFtpConnection> connection(
        session.GetFtpConnection(L"127.0.0.1", user.c_str(), password.c_str(),
                                 static_cast<INTERNET_PORT>(server.Port()), FALSE));
    ASSERT_TRUE(connection);
    EXPECT_TRUE(connection->SetCurrentDirectory(L"sub"));
    connection->Close();
  }
  {
    // The flat interface's FTP.
    CInternetSession* session = QXCreateSession("umbrella");
    CFtpConnection* connection =
        QXGetFtpConnection(session, "127.0.0.1", server.Options().user.c_str(),
                           server.Options().password.c_str(), static_cast<uint16_t>(server.Port()));
    ASSERT_TRUE(connection) << QXGetErrorMessage();
    QXCloseFtpConnection(connection);
    QXCloseSession(session);
  }
  // Removed before the checks so the handler never writes into commands after this scope ends.
  QXSetTraceHandler(nullptr, nullptr);
  // rfind(start, 0) == 0 is a starts-with test; the lambda counts commands beginning with the
  // given prefix.
  const auto sent = [&](const std::string& start) {
    return std::count_if(commands.begin(), commands.end(),
                         [&](const std::string& c) { return c.rfind(start, 0) == 0; });
  };
  // Each login sends one USER command, so two logins give exactly 2.
  EXPECT_EQ(sent("USER "), 2) << commands.size();
  EXPECT_GE(sent("CWD sub"), 1);
}

} // namespace
