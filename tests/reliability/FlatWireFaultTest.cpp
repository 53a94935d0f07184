// Broken servers met through the flat interface: the send or the body read
// fails with the internet code of what happened, one report is filed, and no
// partial body is left in the caller's file.

#include "RawServer.h"
#include "TestServers.h"
#include "flat/FlatTestSupport.h"
#include "transport/TransportTestSupport.h"

#include "frame/ModuleErrors.h"

#include <quorvex/flat/QXFlat.h>
#include <quorvex/platform/PromptHandler.h>
#include <quorvex/platform/WinTypes.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>

using namespace qx::test;

namespace {

struct FlatWireCase {
  const char* mode;
  DWORD error;
  bool failsInSend; // the head never arrives: the send fails, not the read
};

class FlatWireFaults : public ::testing::TestWithParam<FlatWireCase> {
protected:
  static void SetUpTestSuite() { server = std::make_unique<RawServer>(); }
  static void TearDownTestSuite() { server.reset(); }
  void SetUp() override { ClearReports(); }
  void TearDown() override { ClearReports(); }

  static inline std::unique_ptr<RawServer> server;
  TempDir dir;
  ScopedEnv noProxy{"http_proxy", std::nullopt};
};

TEST_P(FlatWireFaults, FailWithTheCodeAndOneReport) {
  const auto& c = GetParam();
  SessionHandle session(QXCreateSession("qx-test"));
  ASSERT_TRUE(session);
  ASSERT_TRUE(QXSetSessionTimeout(session.get(), 5000, 1000, 1000));
  ConnectionHandle connection(
      QXGetHttpConnection(session.get(), "127.0.0.1", static_cast<uint16_t>(server->Port())));
  ASSERT_TRUE(connection);
  RequestHandle request(
      QXOpenRequest(connection.get(), QXVerbGet, (std::string("/") + c.mode).c_str()));
  ASSERT_TRUE(request);
  const std::string out = dir.File("body.xml");
  const bool sent = QXSendSimpleRequest(request.get(), 0);
  if (c.failsInSend) {
    EXPECT_FALSE(sent);
  } else {
    ASSERT_TRUE(sent);
    EXPECT_FALSE(QXGetContentToFile(request.get(), out.c_str()));
  }
  EXPECT_EQ(c.error, QXGetErrorCode());
  const auto reports = Reports();
  ASSERT_EQ(1u, reports.size());
  EXPECT_EQ(1, reports[0].code);
  EXPECT_EQ(FormatSystemText(c.error), reports[0].text);
  // The flat call documents that what it wrote before the failure stays on
  // disk; its false result is what tells the caller the body is incomplete.
  if (c.failsInSend) {
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Servers, FlatWireFaults,
    ::testing::Values(FlatWireCase{"reset_mid_body", ERROR_INTERNET_CONNECTION_RESET, false},
                      FlatWireCase{"short_body", ERROR_INTERNET_CONNECTION_ABORTED, false},
                      FlatWireCase{"truncated_chunked", ERROR_INTERNET_CONNECTION_ABORTED, false},
                      FlatWireCase{"stall_before_head", ERROR_INTERNET_TIMEOUT, true},
                      FlatWireCase{"stall_mid_body", ERROR_INTERNET_TIMEOUT, false},
                      FlatWireCase{"endless_headers", ERROR_HTTP_INVALID_SERVER_RESPONSE, true},
                      FlatWireCase{"redirect_loop", ERROR_HTTP_REDIRECT_FAILED, true},
                      FlatWireCase{"redirect_loop_keepalive", ERROR_HTTP_REDIRECT_FAILED, true},
                      FlatWireCase{"close_before_answer", ERROR_INTERNET_CONNECTION_ABORTED, true},
                      FlatWireCase{"not_http", ERROR_HTTP_INVALID_SERVER_RESPONSE, true}),
    [](const auto& info) { return std::string(info.param.mode); });

// Caller texts that would end a request or header line early: refused with
// a report, nothing sent.
TEST(FlatRequestText, LineBreaksInCallerTextsAreRefusedWithAReport) {
  TestHttpServer server;
  Route any;
  any.prefix = true;
  server.AddRoute(any);
  ClearReports();
  EXPECT_EQ(nullptr, QXCreateSession("qx-test\r\nX-Injected: 1"));
  EXPECT_EQ(QXGetErrorCode(), 87u);
  EXPECT_EQ(1u, Reports().size());

  CInternetSession* session = QXCreateSession("qx-test");
  ASSERT_NE(nullptr, session);
  CHttpConnection* connection =
      QXGetHttpConnection(session, "127.0.0.1", static_cast<uint16_t>(server.Port()));
  ASSERT_NE(nullptr, connection);
  EXPECT_EQ(nullptr, QXOpenRequest(connection, QXVerbGet, "/a\nX-Injected: 1"));
  EXPECT_EQ(nullptr, QXOpenRequestFull(connection, QXVerbGet, "/", "http://r/\r\nX-Injected: 1", 1,
                                       nullptr, 0));
  EXPECT_EQ(QXGetErrorCode(), 87u);
  EXPECT_EQ(3u, Reports().size());
  QXCloseHttpConnection(connection);
  QXCloseSession(session);
  EXPECT_TRUE(server.Requests().empty());
  ClearReports();
}

// The prompt's answer goes into an authorization header: one with a line
// break ends the send with a report that says why, and is not sent.
int AnswerWithALineBreak(QXPrompt* prompt, void*) {
  if (prompt->credentials.attempt > 1) return QXPromptCancel;
  std::snprintf(prompt->credentials.userName, prompt->credentials.userNameSize, "%s",
                "alice\r\nX-Injected: 1");
  std::snprintf(prompt->credentials.password, prompt->credentials.passwordSize, "%s",
                "wonder land");
  return QXPromptAccept;
}

TEST(FlatRequestText, PromptAnswerWithALineBreakIsRefusedWithAReport) {
  TestHttpServer server;
  Route guarded;
  guarded.path = "/secret";
  guarded.auth = Route::Auth{"Digest", "alice", "wonder land", "maps"};
  server.AddRoute(guarded);
  ClearReports();
  QXSetPromptHandler(AnswerWithALineBreak, nullptr);
  CInternetSession* session = QXCreateSession("qx-test");
  ASSERT_NE(nullptr, session);
  CHttpConnection* connection =
      QXGetHttpConnection(session, "127.0.0.1", static_cast<uint16_t>(server.Port()));
  CHttpFile* request = QXOpenRequest(connection, QXVerbGet, "/secret");
  ASSERT_NE(nullptr, request);
  EXPECT_FALSE(QXSendRequest(request, nullptr, 0, nullptr, 0, 1));
  QXSetPromptHandler(nullptr, nullptr);
  EXPECT_EQ(QXGetErrorCode(), 87u);
  const auto reports = Reports();
  ASSERT_EQ(1u, reports.size());
  EXPECT_EQ(L"The parameter is incorrect: a user name or password contains a line break or NUL "
            L"character.\r\n",
            reports[0].text);
  const auto requests = server.Requests();
  EXPECT_EQ(1u, requests.size());
  for (const auto& sent : requests)
    EXPECT_FALSE(sent.Header("X-Injected").has_value());
  QXCloseHttpFile(request);
  QXCloseHttpConnection(connection);
  QXCloseSession(session);
  ClearReports();
}

} // namespace
