// Sessions, requests and the error functions of the flat interface, through
// the real stack against the scripted test server->

#include "FlatTestSupport.h"

#include "frame/ModuleErrors.h"

#include <quorvex/frame/ErrorFrame.h>
#include <quorvex/platform/Internet.h>
#include <quorvex/platform/LastError.h>
#include <quorvex/utility/Tovek.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>

using namespace qx::test;

namespace {

// The code and text that a null-handle call must file as its single report in the error list.
constexpr int kInvalidArgument = 2;
const wchar_t kInvalidArgumentText[] = L"Invalid argument passed to DLL function.";

// The only route that needs Basic credentials; ann with pw1 passes it, and the tests below show an
// unanswered request gets 401.
Route Protected() {
  Route r;
  r.path = "/secret";
  r.body = "inside";
  r.auth = Route::Auth{"Basic", "ann", "pw1"};
  return r;
}

// A code on record from an earlier system failure, so that tests can see it
// stay.
uint32_t RecordParseFailure() {
  EXPECT_FALSE(QXParseURL("no scheme here", nullptr, nullptr, 0, nullptr, 0, nullptr));
  // Callers compare later error codes with this nonzero value to see that a call left the code on
  // record alone.
  return QXGetErrorCode();
}

class FlatRequests : public FlatTest {};

struct NullCase {
  const char* name;
  std::function<bool()> failsAsExpected;
  // True when the call must add exactly one invalid-argument report; false when it must add none.
  bool filesInvalidArgument;
};

TEST_F(FlatRequests, NullHandlesFailAsEachFunctionSays) {
  char text[16] = "";
  uint32_t length = sizeof text;
  uint32_t status = 0;
  // The first five cases file a report; the rest fail quietly. For the dialog case, failing means
  // that the code it was given comes back unchanged.
  const NullCase cases[] = {
      {"send", [] { return !QXSendRequest(nullptr, "X-A: 1", 6, nullptr, 0, 1); }, true},
      {"simple send", [] { return !QXSendSimpleRequest(nullptr, 0); }, true},
      {"query", [&] { return !QXQueryInfo(nullptr, 1, text, &length); }, true},
      {"content type", [&] { return !QXGetContentType(nullptr, text, &length); }, true},
      {"timeouts", [&] { return !QXSetSessionTimeout(nullptr, 1, 1, 1); }, true},
      {"status", [&] { return !QXQueryInfoStatusCode(nullptr, &status); }, false},
      {"connection", [] { return QXGetHttpConnection(nullptr, "127.0.0.1", 80) == nullptr; },
       false},
      {"request", [] { return QXOpenRequest(nullptr, QXVerbGet, "/") == nullptr; }, false},
      {"full request",
       [] { return QXOpenRequestFull(nullptr, QXVerbGet, "/", "r", 1, "HTTP/1.1", 0) == nullptr; },
       false},
      {"dialog", [] { return QXErrorDlg(nullptr, 12014) == 12014; }, false},
  };
  // The code must be nonzero so that the check at the end of the loop can tell that no null-handle
  // call replaced it.
  const uint32_t before = RecordParseFailure();
  ASSERT_NE(before, 0u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Empties the list so that only this case's reports are counted; as the check at the end
    // expects, this leaves the error code on record as it was.
    WebServiceClientFactory::ClearErrors();
    EXPECT_TRUE(c.failsAsExpected());
    if (c.filesInvalidArgument) {
      EXPECT_EQ(ReportCodes(), std::vector<int>{kInvalidArgument});
      EXPECT_EQ(ReportTexts(), std::vector<std::wstring>{kInvalidArgumentText});
    } else {
      EXPECT_TRUE(ReportCodes().empty());
    }
    EXPECT_EQ(QXGetErrorCode(), before);
  }
  // The close functions get null last; the test only needs them to return.
  QXCloseSession(nullptr);
  QXCloseHttpConnection(nullptr);
  QXCloseHttpFile(nullptr);
}

struct AgentCase {
  const char* name;
  const char* agent;
  std::optional<std::string> sent;
};

TEST_F(FlatRequests, AgentNameIsSentOnlyWhenGiven) {
  // Matching every host in no_proxy keeps a proxy from the environment out of the path, so the
  // server sees the header exactly as sent.
  const ScopedEnv direct("no_proxy", "*");
  const AgentCase cases[] = {
      {"named", "qx-host/2.1", "qx-host/2.1"},
      {"empty", "", std::nullopt},
      {"null", nullptr, std::nullopt},
  };
  server->SetRoutes({Route{}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new session for each case, because the agent is passed only when the session is created.
    session.reset(QXCreateSession(c.agent));
    ASSERT_TRUE(session);
    server->ClearLog();
    {
      // The request is scoped so that its handle closes before the connections are dropped and the
      // log is read.
      auto request = Open("/");
      ASSERT_TRUE(QXSendSimpleRequest(request.get(), 0));
    }
    connections.clear();
    const auto requests = server->Requests();
    ASSERT_EQ(requests.size(), 1u);
    // An empty agent and a null agent both leave out the User-Agent header entirely.
    EXPECT_EQ(requests[0].Header("User-Agent"), c.sent);
  }
}

struct ProxyCase {
  const char* name;
  const char* bypass;
  int viaProxy; // requests for 127.0.0.1 the proxy saw
};

TEST_F(FlatRequests, FullSessionTakesTheProxyAndItsBypassList) {
  TestProxy proxy;
  const ProxyCase cases[] = {
      {"no bypass list", nullptr, 1},
      {"empty bypass list", "", 1},
      {"bypassed as local", "<local>", 0},
  };
  Route r;
  r.body = "through";
  server->SetRoutes({r});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The proxy lives across all the cases, so only the difference from this count belongs to the
    // current case.
    const int before = proxy.RequestsFor("127.0.0.1");
    session.reset(QXCreateSessionFull("qx-flat-test", 7, 3, proxy.HostPort().c_str(), c.bypass, 0));
    ASSERT_TRUE(session);
    {
      auto request = Open("/");
      ASSERT_TRUE(QXSendSimpleRequest(request.get(), 0));
      ContentHandle content(QXGetContent(request.get()));
      ASSERT_TRUE(content);
      EXPECT_STREQ(QXGetContentString(content.get()), "through");
    }
    connections.clear();
    EXPECT_EQ(proxy.RequestsFor("127.0.0.1") - before, c.viaProxy);
  }
}

// With 0 as its second argument, the send asks no questions: it succeeds, and the 401 stays on the
// request for the caller.
TEST_F(FlatRequests, SimpleSendLeavesA401ToTheCaller) {
  server->SetRoutes({Protected()});
  ScriptedPrompter prompter({{true, "ann", "pw1"}});
  auto request = Open("/secret");
  ASSERT_TRUE(QXSendSimpleRequest(request.get(), 0));
  uint32_t status = 0;
  ASSERT_TRUE(QXQueryInfoStatusCode(request.get(), &status));
  EXPECT_EQ(status, 401u);
  EXPECT_EQ(prompter.Questions(), 0);
  // A null status pointer is accepted and the call still returns true.
  EXPECT_TRUE(QXQueryInfoStatusCode(request.get(), nullptr));
}

struct CredentialCase {
  const char* name;
  const char* path;
  std::vector<PromptAnswer> answers;
  bool sent;
  int questions;
  uint32_t status;
  uint32_t errorCode; // 0: the code on record stays
};

// A wrong answer makes the send ask again, and the number of questions counts each try. On
// /refused the right credentials get 403, which gives a login failure after a single question.
TEST_F(FlatRequests, A401AsksTheHostUntilItAnswersOrCancels) {
  const CredentialCase cases[] = {
      {"answered", "/secret", {{true, "ann", "pw1"}}, true, 1, 200, 0},
      {"cancelled", "/secret", {{false, "", ""}}, false, 1, 401, ERROR_CANCELLED},
      {"wrong, then right",
       "/secret",
       {{true, "ann", "nope"}, {true, "ann", "pw1"}},
       true,
       2,
       200,
       0},
      {"wrong, then cancelled",
       "/secret",
       {{true, "ann", "nope"}, {false, "", ""}},
       false,
       2,
       401,
       ERROR_CANCELLED},
      {"accepted, then refused",
       "/refused",
       {{true, "ann", "pw1"}},
       false,
       1,
       403,
       ERROR_INTERNET_LOGIN_FAILURE},
  };
  Route refused = Protected();
  refused.path = "/refused";
  refused.status = 403;
  server->SetRoutes({Protected(), refused});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case in its own session: accepted credentials stay with a session.
    session.reset(QXCreateSessionFull("qx-flat-test", 1, 1, nullptr, nullptr, 0));
    WebServiceClientFactory::ClearErrors();
    // Recorded after the clear, so that cases with a zero errorCode can check the send left this
    // code alone.
    const uint32_t before = RecordParseFailure();
    ScriptedPrompter prompter(c.answers);
    {
      auto request = Open(c.path);
      // Passing 1 lets the send ask the scripted prompter when it meets the 401.
      EXPECT_EQ(QXSendSimpleRequest(request.get(), 1), c.sent);
      EXPECT_EQ(prompter.Questions(), c.questions);
      uint32_t status = 0;
      ASSERT_TRUE(QXQueryInfoStatusCode(request.get(), &status));
      EXPECT_EQ(status, c.status);
      EXPECT_EQ(QXGetErrorCode(), c.errorCode ? c.errorCode : before);
    }
    connections.clear();
  }
}

// The first scripted answer accepts ann/pw1, so the dialog returns FORCE_RETRY and the resend gets
// 200.
TEST_F(FlatRequests, ErrorDlgAsksTheHostsHandler) {
  server->SetRoutes({Protected()});
  ScriptedPrompter prompter({{true, "ann", "pw1"}, {false, "", ""}});
  auto request = Open("/secret");
  ASSERT_TRUE(QXSendSimpleRequest(request.get(), 0));
  EXPECT_EQ(QXErrorDlg(request.get(), ERROR_INTERNET_INCORRECT_PASSWORD),
            ERROR_INTERNET_FORCE_RETRY);
  ASSERT_TRUE(QXSendSimpleRequest(request.get(), 0));
  uint32_t status = 0;
  ASSERT_TRUE(QXQueryInfoStatusCode(request.get(), &status));
  EXPECT_EQ(status, 200u);
  // A code that is not a credential error comes back as it was given, and the prompter is not used
  // for it.
  EXPECT_EQ(QXErrorDlg(request.get(), 12345), 12345u);
}

TEST_F(FlatRequests, QueryInfoFollowsTheBufferRules) {
  Route r;
  r.headers = {{"Content-Type", "text/xml; charset=utf-8"}};
  r.body = "<a/>";
  server->SetRoutes({r});
  auto request = Open("/");
  ASSERT_TRUE(QXSendSimpleRequest(request.get(), 0));
  const std::string type = "text/xml; charset=utf-8";

  char buffer[64];
  // A null length pointer is refused with a single invalid-argument report.
  EXPECT_FALSE(QXQueryInfo(request.get(), HTTP_QUERY_CONTENT_TYPE, buffer, nullptr));
  EXPECT_EQ(ReportCodes(), std::vector<int>{kInvalidArgument});

  for (const bool viaContentType : {false, true}) {
    SCOPED_TRACE(viaContentType ? "QXGetContentType" : "QXQueryInfo");
    const auto query = [&](void* out, uint32_t* length) {
      return viaContentType ? QXGetContentType(request.get(), out, length)
                            : QXQueryInfo(request.get(), HTTP_QUERY_CONTENT_TYPE, out, length);
    };
    // "text/xml; charset=utf-8" is 23 characters. A 4-byte buffer fails with insufficient buffer
    // and length set to 24, the size including the terminator.
    uint32_t length = 4;
    EXPECT_FALSE(query(buffer, &length));
    EXPECT_EQ(QXGetErrorCode(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(length, type.size() + 1);

    length = sizeof buffer;
    ASSERT_TRUE(query(buffer, &length));
    EXPECT_EQ(std::string(buffer), type);
    // On success, length counts the characters written without the terminator: 23.
    EXPECT_EQ(length, type.size());
  }

  uint32_t length = sizeof buffer;
  // A header the response lacks fails with header-not-found.
  EXPECT_FALSE(QXQueryInfo(request.get(), HTTP_QUERY_LOCATION, buffer, &length));
  EXPECT_EQ(QXGetErrorCode(), ERROR_HTTP_HEADER_NOT_FOUND);
}

struct ParseCase {
  const char* name;
  const char* url;
  bool parses;
  uint32_t service;
  const char* server;
  const char* object;
  uint16_t port;
};

TEST_F(FlatRequests, ParseUrlSplitsOrFailsWithThePlatformsCode) {
  const ParseCase cases[] = {
      {"http with a port", "http://example.test:8080/wms?x=1", true, AFX_INET_SERVICE_HTTP,
       "example.test", "/wms?x=1", 8080},
      {"https default port", "https://example.test", true, AFX_INET_SERVICE_HTTPS, "example.test",
       "/", 443},
      {"not a URL", "this is not a URL", false, 0, "", "", 0},
      {"empty", "", false, 0, "", "", 0},
      {"null", nullptr, false, 0, "", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Sentinel values show whether a failed parse writes anything; the host buffer must still read
    // "untouched".
    uint32_t service = 77;
    char host[64] = "untouched";
    char object[64] = "untouched";
    uint16_t port = 77;
    const bool parsed =
        QXParseURL(c.url, &service, host, sizeof host, object, sizeof object, &port);
    EXPECT_EQ(parsed, c.parses);
    if (c.parses) {
      EXPECT_EQ(service, c.service);
      EXPECT_STREQ(host, c.server);
      EXPECT_STREQ(object, c.object);
      EXPECT_EQ(port, c.port);
    } else {
      DWORD type = 0;
      std::wstring s, o;
      INTERNET_PORT p = 0;
      // The platform parser is run on the same input, so the code on record must equal the
      // platform's last error.
      EXPECT_FALSE(AfxParseURL(Tovek::StringToWString(c.url).c_str(), type, s, o, p));
      EXPECT_EQ(QXGetErrorCode(), GetLastError());
      EXPECT_NE(QXGetErrorCode(), 0u);
      EXPECT_STREQ(host, "untouched");
    }
  }
}

// A 5-byte host buffer receives "exam" plus its terminator. An object size of 0 leaves that buffer
// alone, and null service and port pointers are skipped.
TEST_F(FlatRequests, ParseUrlWritesOnlyTheOutputsAsked) {
  char host[5] = "xxxx";
  char object[8] = "keep";
  ASSERT_TRUE(QXParseURL("http://example.test/a", nullptr, host, sizeof host, object, 0, nullptr));
  EXPECT_STREQ(host, "exam");
  EXPECT_STREQ(object, "keep");
}

TEST_F(FlatRequests, ErrorMessageJoinsTheReportsWithoutSeparators) {
  // With an empty list, the message is an empty string, never null.
  const char* empty = QXGetErrorMessage();
  ASSERT_NE(empty, nullptr);
  EXPECT_STREQ(empty, "");

  const uint32_t code = RecordParseFailure();
  EXPECT_FALSE(QXSendSimpleRequest(nullptr, 0));
  // The texts are joined in filing order with nothing between them: the system text for the parse
  // code, then the invalid-argument text.
  const std::string expected = Tovek::WStringToString(FormatSystemText(code).c_str()) +
                               "Invalid argument passed to DLL function.";
  EXPECT_EQ(std::string(QXGetErrorMessage()), expected);
  EXPECT_EQ(std::string(QXGetErrorMessage()), expected) << "reading leaves the list as it is";
  WebServiceClientFactory::ClearErrors();
  EXPECT_STREQ(QXGetErrorMessage(), "");
}

// A C host clears the list between calls through the flat interface: the
// next report holds only the next failure.
TEST_F(FlatRequests, ClearingLeavesOnlyTheNextFailure) {
  RecordParseFailure();
  EXPECT_FALSE(QXSendSimpleRequest(nullptr, 0));
  ASSERT_STRNE(QXGetErrorMessage(), "");
  // Unlike ClearErrors in the null-handle test, QXClearErrors also resets the error code to 0.
  QXClearErrors();
  EXPECT_STREQ(QXGetErrorMessage(), "");
  EXPECT_EQ(0u, QXGetErrorCode());
  EXPECT_FALSE(QXSendSimpleRequest(nullptr, 0));
  EXPECT_STREQ(QXGetErrorMessage(), "Invalid argument passed to DLL function.");
}

TEST_F(FlatRequests, TimeoutsAreMillisecondsAndZeroLeavesOneAlone) {
  CInternetSession* s = session.get();
  DWORD connect = 0;
  // Remembers the session's connect timeout so that a 0 can be shown to leave it as it was.
  ASSERT_TRUE(s->QueryOption(INTERNET_OPTION_CONNECT_TIMEOUT, connect));
  ASSERT_TRUE(QXSetSessionTimeout(s, 0, 0, 5000));
  DWORD value = 0;
  ASSERT_TRUE(s->QueryOption(INTERNET_OPTION_RECEIVE_TIMEOUT, value));
  EXPECT_EQ(value, 5000u);
  ASSERT_TRUE(s->QueryOption(INTERNET_OPTION_CONNECT_TIMEOUT, value));
  EXPECT_EQ(value, connect);
  // Passing 0 for the receive timeout here keeps the 5000 set before.
  ASSERT_TRUE(QXSetSessionTimeout(s, 1500, 2500, 0));
  ASSERT_TRUE(s->QueryOption(INTERNET_OPTION_CONNECT_TIMEOUT, value));
  EXPECT_EQ(value, 1500u);
  ASSERT_TRUE(s->QueryOption(INTERNET_OPTION_SEND_TIMEOUT, value));
  EXPECT_EQ(value, 2500u);
  ASSERT_TRUE(s->QueryOption(INTERNET_OPTION_RECEIVE_TIMEOUT, value));
  EXPECT_EQ(value, 5000u);
}

TEST_F(FlatRequests, ReceiveTimeoutEndsAStalledRequest) {
  constexpr int kServerDelayMs = 15000;
  Route r;
  r.path = "/slow";
  r.delayBeforeHeadersMs = kServerDelayMs;
  server->SetRoutes({r});
  // A 1000 ms receive timeout against a 15000 ms server delay; the send must fail well before 7500
  // ms with the timeout code and one report of code 1.
  ASSERT_TRUE(QXSetSessionTimeout(session.get(), 0, 0, 1000));
  auto request = Open("/slow");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(QXSendSimpleRequest(request.get(), 1));
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_LT(waited, std::chrono::milliseconds(kServerDelayMs / 2));
  EXPECT_EQ(QXGetErrorCode(), ERROR_INTERNET_TIMEOUT);
  EXPECT_EQ(ReportCodes(), std::vector<int>{1});
}

TEST_F(FlatRequests, PlatformRefusalsAreFiledNotThrown) {
  // Three refusals follow: an empty host gives invalid URL, verb 42 gives invalid parameter, and a
  // session with the arguments below fails. Each files a report of code 1 instead of throwing.
  EXPECT_EQ(QXGetHttpConnection(session.get(), "", 80), nullptr);
  EXPECT_EQ(QXGetErrorCode(), ERROR_INTERNET_INVALID_URL);
  ConnectionHandle connection(QXGetHttpConnection(session.get(), "127.0.0.1", 80));
  ASSERT_TRUE(connection);
  EXPECT_EQ(QXOpenRequest(connection.get(), 42, "/"), nullptr);
  EXPECT_EQ(QXGetErrorCode(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(QXCreateSessionFull("a", 1, 3, nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(ReportCodes(), (std::vector<int>{1, 1, 1}));
}

struct OptionalCase {
  const char* name;
  std::string data; // exactly the bytes the caller owns
  std::string body; // what the server receives
};

TEST_F(FlatRequests, OptionalDataIsReadOnlyWithinItsLength) {
  // As these cases show, data that starts with two zero bytes sends no body even when its length
  // is 5. A single zero byte, or a zero byte followed by data, is sent as given.
  const OptionalCase cases[] = {
      {"one byte", "A", "A"},
      {"one zero byte", std::string(1, '\0'), std::string(1, '\0')},
      {"two zero bytes: no body", std::string("\0\0xyz", 5), ""},
      {"a zero byte then data", std::string("\0A", 2), std::string("\0A", 2)},
      {"text", "name=value", "name=value"},
  };
  Route r;
  r.path = "/post";
  server->SetRoutes({r});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server->ClearLog();
    // A buffer of exactly the caller's length: a look past it is caught by
    // the sanitizer builds.
    auto data = std::make_unique<char[]>(c.data.size());
    std::memcpy(data.get(), c.data.data(), c.data.size());
    auto request = Open("/post", QXVerbPost);
    ASSERT_TRUE(QXSendRequest(request.get(), nullptr, 0, data.get(),
                              static_cast<uint32_t>(c.data.size()), 0));
    const auto requests = server->Requests();
    ASSERT_EQ(requests.size(), 1u);
    // bodyBytes is the count the server received, and bodyStart holds the leading bytes for
    // comparison.
    EXPECT_EQ(requests[0].bodyBytes, c.body.size());
    EXPECT_EQ(requests[0].bodyStart, c.body);
  }
}

TEST_F(FlatRequests, HeaderTextIsTakenUpToItsLength) {
  server->SetRoutes({Route{}});
  const char headers[] = "X-One: 1\r\nX-Two: 2";
  auto request = Open("/");
  // A length of 8 takes only "X-One: 1".
  ASSERT_TRUE(QXSendRequest(request.get(), headers, 8, nullptr, 0, 0));
  auto all = Open("/");
  // A length of 0 takes the whole string, so the second request carries X-Two as well.
  ASSERT_TRUE(QXSendRequest(all.get(), headers, 0, nullptr, 0, 0));
  const auto requests = server->Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].Header("X-One"), "1");
  EXPECT_EQ(requests[0].Header("X-Two"), std::nullopt);
  EXPECT_EQ(requests[1].Header("X-Two"), "2");
}

} // namespace
