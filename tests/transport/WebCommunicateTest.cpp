// Exchanges of WebCommunicate with the scripted test server: statuses,
// credentials, certificates, time-outs, files and reports.

#include "ScopedHostSettings.h"
#include "TestServers.h"
#include "TransportTestSupport.h"

#include "frame/ModuleErrors.h"
#include "platform_internet/ConnectionPool.h"

#include <quorvex/platform/Internet.h>

#include <quorvex/xmldoc/QXXmlDocument.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

using namespace qx::test;

namespace {

const char kXml[] = "<?xml version=\"1.0\"?><answer>42</answer>";

// The text of a code-4 report about `url` for the system text of `code`.
std::wstring AccessText(DWORD code, const std::wstring& url) {
  return L"The following error was issued while attempting to access the server (" + url + L"): " +
         FormatSystemText(code) + L"\n";
}

Route XmlRoute(const std::string& path = "/svc") {
  Route route;
  route.path = path;
  route.headers = {{"Content-Type", "application/xml"}};
  route.body = kXml;
  return route;
}

class WebCommunicateTest : public ServerTest {
protected:
  void SetUp() override {
    ServerTest::SetUp();
    server->SetRoutes({XmlRoute()});
  }

  TempDir dir;
};

TEST_F(WebCommunicateTest, GetToFileStoresTheBodyAndContentType) {
  auto web = Open();
  ASSERT_TRUE(web);
  const std::string out = dir.File("answer.xml");
  WebCommunicate::eRequestStatus status = WebCommunicate::RequestFailed;
  ASSERT_TRUE(web->GetToFile(L"?REQUEST=GetCapabilities", Widen(out).c_str(), nullptr, &status));
  EXPECT_EQ(WebCommunicate::RequestSucceeded, status);
  EXPECT_EQ(kXml, ReadFile(out));
  EXPECT_STREQ(L"application/xml", web->GetContentType());
  const auto requests = server->Requests();
  ASSERT_EQ(1u, requests.size());
  EXPECT_EQ("GET", requests[0].method);
  EXPECT_EQ("/svc?REQUEST=GetCapabilities", requests[0].target);
  EXPECT_TRUE(Reports().empty());
}

TEST_F(WebCommunicateTest, GetWithoutResponseFileRecordsTheContentTypeOnly) {
  auto web = Open();
  ASSERT_TRUE(web);
  EXPECT_TRUE(web->GetToFile(L"?a=1", nullptr, nullptr, nullptr));
  EXPECT_STREQ(L"application/xml", web->GetContentType());
  EXPECT_TRUE(FilesIn(dir.Path()).empty());
}

// A query joined to a URL with a fragment goes before the fragment, which
// stays on this side.
TEST_F(WebCommunicateTest, TheQueryGoesBeforeTheFragment) {
  server->SetRoutes({DocumentRoute("/svc", "<a/>")});
  WebCommunicatePtr web(WebCommunicate::Create(server->WUrl("/svc#layers").c_str(), nullptr, true));
  ASSERT_TRUE(web);
  ASSERT_TRUE(web->GetToFile(L"?SERVICE=WMS", nullptr, nullptr, nullptr));
  const auto requests = server->Requests();
  ASSERT_EQ(1u, requests.size());
  EXPECT_EQ("/svc?SERVICE=WMS", requests[0].target);
}

// The program's name tells the server what asks; its folder would tell where
// the user keeps it.
TEST_F(WebCommunicateTest, TheUserAgentIsTheProgramsNameWithoutItsFolder) {
  server->SetRoutes({DocumentRoute("/svc", "<a/>")});
  auto web = Open();
  ASSERT_TRUE(web);
  ASSERT_TRUE(web->GetToFile(L"", nullptr, nullptr, nullptr));
  const auto requests = server->Requests();
  ASSERT_EQ(1u, requests.size());
  EXPECT_EQ("transport_tests", requests[0].Header("User-Agent").value_or(""));
}

TEST_F(WebCommunicateTest, HeaderTextIsSentAndKeepsWhatIsSet) {
  auto web = Open();
  ASSERT_TRUE(web);
  ASSERT_TRUE(web->GetToFile(L"", nullptr, L"X-Client: qx\r\nAccept: text/xml\r\n", nullptr));
  const auto requests = server->Requests();
  ASSERT_EQ(1u, requests.size());
  EXPECT_EQ("qx", requests[0].Header("X-Client").value_or(""));
  EXPECT_EQ("text/xml", requests[0].Header("Accept").value_or(""));
}

// A header text that the request does not take ends the exchange before
// anything is sent.
struct HeaderCase {
  const char* name;
  const wchar_t* headers;
  DWORD error;
};

class RefusedHeaders : public WebCommunicateTest,
                       public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(RefusedHeaders, EndTheExchange) {
  const auto& c = GetParam();
  auto web = Open();
  ASSERT_TRUE(web);
  WebCommunicate::eRequestStatus status = WebCommunicate::RequestSucceeded;
  EXPECT_FALSE(web->GetToFile(L"", nullptr, c.headers, &status));
  EXPECT_EQ(WebCommunicate::RequestFailed, status);
  const auto reports = Reports();
  ASSERT_EQ(1u, reports.size());
  EXPECT_EQ(AccessText(c.error, server->WUrl("/svc")), reports[0].text);
  EXPECT_TRUE(server->Requests().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Texts, RefusedHeaders,
    ::testing::Values(HeaderCase{"NotAHeader", L"X-Client: qx\r\nnot a header\r\n",
                                 ERROR_HTTP_INVALID_HEADER},
                      HeaderCase{"SameNameTwice", L"X-Client: a\r\nX-Client: b\r\n",
                                 ERROR_HTTP_HEADER_ALREADY_EXISTS}),
    [](const auto& info) { return std::string(info.param.name); });

// The static send: `error` holds 0 after a request went out, and the file
// error when the body cannot be read.
TEST_F(WebCommunicateTest, SendRequestLeavesTheAttemptsError) {
  CInternetSession session;
  std::unique_ptr<CHttpConnection> connection(session.GetHttpConnection(
      L"127.0.0.1", INTERNET_FLAG_EXISTING_CONNECT, static_cast<INTERNET_PORT>(server->Port())));
  ASSERT_TRUE(connection);
  const struct {
    const wchar_t* verb;
    std::wstring requestFile; // empty: none
    bool sent;
    DWORD error;
  } cases[] = {{L"GET", L"", true, 0},
               {L"POST", Widen(dir.File("missing.xml")), false, ERROR_FILE_NOT_FOUND}};
  for (const auto& c : cases) {
    std::unique_ptr<CHttpFile> file(connection->OpenRequest(c.verb, L"/svc"));
    ASSERT_TRUE(file);
    DWORD error = ERROR_INTERNET_TIMEOUT;
    EXPECT_EQ(c.sent,
              WebCommunicate::SendRequest(
                  file.get(), c.requestFile.empty() ? nullptr : c.requestFile.c_str(), error));
    EXPECT_EQ(c.error, error);
    file->Close();
  }
  connection->Close();
}

TEST_F(WebCommunicateTest, PostFileStreamsTheRequestFile) {
  auto web = Open();
  ASSERT_TRUE(web);
  std::string body(100000, '\0');
  for (std::size_t i = 0; i < body.size(); ++i)
    body[i] = static_cast<char>('a' + i % 26);
  const std::string request = dir.File("request.xml");
  WriteFile(request, body);
  const std::string out = dir.File("answer.xml");
  ASSERT_TRUE(web->PostFile(Widen(request).c_str(), Widen(out).c_str(), nullptr, nullptr));
  const auto requests = server->Requests();
  ASSERT_EQ(1u, requests.size());
  EXPECT_EQ("POST", requests[0].method);
  EXPECT_EQ(body.size(), requests[0].bodyBytes);
  EXPECT_EQ(body.substr(0, requests[0].bodyStart.size()), requests[0].bodyStart);
  EXPECT_EQ(kXml, ReadFile(out));
}

TEST_F(WebCommunicateTest, PostFileWithoutRequestFileIsAGet) {
  auto web = Open();
  ASSERT_TRUE(web);
  ASSERT_TRUE(web->PostFile(nullptr, nullptr, nullptr, nullptr));
  const auto requests = server->Requests();
  ASSERT_EQ(1u, requests.size());
  EXPECT_EQ("GET", requests[0].method);
  EXPECT_EQ("/svc", requests[0].target);
}

TEST_F(WebCommunicateTest, PostOfAMissingFileReportsTheFileError) {
  auto web = Open();
  ASSERT_TRUE(web);
  const std::wstring missing = Widen(dir.File("missing.xml"));
  WebCommunicate::eRequestStatus status = WebCommunicate::RequestSucceeded;
  EXPECT_FALSE(web->PostFile(missing.c_str(), nullptr, nullptr, &status));
  EXPECT_EQ(WebCommunicate::RequestFailed, status);
  const auto reports = Reports();
  ASSERT_EQ(1u, reports.size());
  EXPECT_EQ(4, reports[0].code);
  EXPECT_EQ(AccessText(ERROR_FILE_NOT_FOUND, server->WUrl("/svc")), reports[0].text);
  EXPECT_TRUE(server->Requests().empty());
}

// The upload's length travels in 32 bits; a larger file would go out cut
// short, so it is refused before anything is sent.
TEST_F(WebCommunicateTest, PostOfAFileBeyond4GiBIsRefused) {
  auto web = Open();
  ASSERT_TRUE(web);
  const std::string request = dir.File("huge.bin");
  WriteFile(request, "");
  std::filesystem::resize_file(request, (std::uintmax_t{1} << 32) + 1); // sparse
  WebCommunicate::eRequestStatus status = WebCommunicate::RequestSucceeded;
  EXPECT_FALSE(web->PostFile(Widen(request).c_str(), nullptr, nullptr, &status));
  EXPECT_EQ(WebCommunicate::RequestFailed, status);
  const auto reports = Reports();
  ASSERT_EQ(1u, reports.size());
  EXPECT_EQ(AccessText(ERROR_NOT_SUPPORTED, server->WUrl("/svc")), reports[0].text);
  EXPECT_TRUE(server->Requests().empty());
}

TEST_F(WebCommunicateTest, UnwritableResponseFileReportsTheFileError) {
  auto web = Open();
  ASSERT_TRUE(web);
  const std::wstring out = Widen(dir.File("no/such/dir/answer.xml"));
  WebCommunicate::eRequestStatus status = WebCommunicate::RequestSucceeded;
  EXPECT_FALSE(web->GetToFile(L"", out.c_str(), nullptr, &status));
  EXPECT_EQ(WebCommunicate::RequestFailed, status);
  const auto reports = Reports();
  ASSERT_EQ(1u, reports.size());
  EXPECT_EQ(4, reports[0].code);
  // The object stays usable.
  EXPECT_TRUE(web->GetToFile(L"", nullptr, nullptr, &status));
  EXPECT_EQ(WebCommunicate::RequestSucceeded, status);
}

// --- unexpected statuses ---------------------------------------------------

struct StatusCase {
  int status;
  bool report;
};

class UnexpectedStatus : public WebCommunicateTest,
                         public ::testing::WithParamInterface<StatusCase> {};

TEST_P(UnexpectedStatus, FailsWithCode3) {
  const auto [httpStatus, report] = GetParam();
  Route route = XmlRoute();
  route.status = httpStatus;
  server->SetRoutes({route});
  auto web = Open("/svc", report);
  ASSERT_TRUE(web);
  WebCommunicate::eRequestStatus status = WebCommunicate::RequestSucceeded;
  const std::string out = dir.File("answer.xml");
  EXPECT_FALSE(web->GetToFile(L"", Widen(out).c_str(), nullptr, &status));
  EXPECT_EQ(WebCommunicate::RequestFailed, status);
  const auto reports = Reports();
  if (!report) {
    EXPECT_TRUE(reports.empty());
    return;
  }
  ASSERT_EQ(1u, reports.size());
  EXPECT_EQ(3, reports[0].code);
  EXPECT_EQ(L"An error occurred connecting to the server.  HTTP status code is " +
                std::to_wstring(httpStatus) + L".",
            reports[0].text);

  // The next exchange starts afresh.
  server->SetRoutes({XmlRoute()});
  EXPECT_TRUE(web->GetToFile(L"", Widen(out).c_str(), nullptr, &status));
  EXPECT_EQ(WebCommunicate::RequestSucceeded, status);
}

INSTANTIATE_TEST_SUITE_P(Statuses, UnexpectedStatus,
                         ::testing::Values(StatusCase{500, true}, StatusCase{201, true},
                                           StatusCase{204, true}, StatusCase{404, true},
                                           StatusCase{500, false}),
                         [](const auto& info) {
                           return std::to_string(info.param.status) +
                                  (info.param.report ? "Reported" : "Quiet");
                         });

// --- credentials -------------------------------------------------------------

struct CredentialCase {
  const char* name;
  const char* scheme;
  bool post;
};

class CredentialsGiven : public WebCommunicateTest,
                         public ::testing::WithParamInterface<CredentialCase> {};

TEST_P(CredentialsGiven, RequestIsSentAgainAndSucceeds) {
  const auto& c = GetParam();
  Route route = XmlRoute();
  route.auth = Route::Auth{c.scheme, "alice", "s3cret pass"};
  server->SetRoutes({route});
  user.giveCredentials = true;
  user.userName = "alice";
  user.password = "s3cret pass";
  auto web = Open();
  ASSERT_TRUE(web);
  const std::string request = dir.File("request.xml");
  WriteFile(request, "<request>resent whole</request>");
  const std::string out = dir.File("answer.xml");
  WebCommunicate::eRequestStatus status = WebCommunicate::RequestFailed;
  const bool ok = c.post
                      ? web->PostFile(Widen(request).c_str(), Widen(out).c_str(), nullptr, &status)
                      : web->GetToFile(L"?q=1", Widen(out).c_str(), nullptr, &status);
  ASSERT_TRUE(ok);
  EXPECT_EQ(WebCommunicate::RequestSucceeded, status);
  EXPECT_EQ(kXml, ReadFile(out));
  ASSERT_EQ(1u, user.questions.size());
  EXPECT_EQ(QXPromptCredentials, user.questions[0].kind);
  EXPECT_EQ(c.scheme, user.questions[0].scheme);
  EXPECT_FALSE(user.questions[0].proxy);
  const auto requests = server->Requests();
  ASSERT_FALSE(requests.empty());
  if (c.post) {
    EXPECT_EQ("<request>resent whole</request>", requests.back().bodyStart);
  }
  EXPECT_TRUE(Reports().empty());
}

INSTANTIATE_TEST_SUITE_P(Schemes, CredentialsGiven,
                         ::testing::Values(CredentialCase{"BasicGet", "Basic", false},
                                           CredentialCase{"DigestGet", "Digest", false},
                                           CredentialCase{"BasicPost", "Basic", true},
                                           CredentialCase{"DigestPost", "Digest", true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct DismissCase {
  const char* name;
  int status;
  bool challenge; // the answer carries the authenticate header
  bool report;
  int code;
  WebCommunicate::eRequestStatus result;
};

class CredentialsDismissed : public WebCommunicateTest,
                             public ::testing::WithParamInterface<DismissCase> {};

TEST_P(CredentialsDismissed, EndsTheExchange) {
  const auto& c = GetParam();
  Route route = XmlRoute();
  if (c.challenge) {
    route.auth = Route::Auth{"Basic", "alice", "pw"};
    route.auth->proxy = c.status == 407;
  } else {
    route.status = c.status;
  }
  server->SetRoutes({route});
  auto web = Open("/svc", c.report);
  ASSERT_TRUE(web);
  WebCommunicate::eRequestStatus status = WebCommunicate::RequestSucceeded;
  EXPECT_FALSE(web->GetToFile(L"", nullptr, nullptr, &status));
  EXPECT_EQ(c.result, status);
  const auto reports = Reports();
  if (!c.report) {
    EXPECT_TRUE(reports.empty());
    return;
  }
  ASSERT_EQ(1u, reports.size());
  EXPECT_EQ(c.code, reports[0].code);
  EXPECT_EQ(c.code == 11 ? L"Operation canceled." : L"Access denied.", reports[0].text);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, CredentialsDismissed,
    ::testing::Values(
        DismissCase{"Www401Challenge", 401, true, true, 11, WebCommunicate::RequestCanceled},
        DismissCase{"Www401NoChallenge", 401, false, true, 9, WebCommunicate::RequestAccessDenied},
        DismissCase{"Proxy407Challenge", 407, true, true, 11, WebCommunicate::RequestCanceled},
        DismissCase{"Proxy407NoChallenge", 407, false, true, 9,
                    WebCommunicate::RequestAccessDenied},
        DismissCase{"Quiet401Challenge", 401, true, false, 11, WebCommunicate::RequestCanceled},
        DismissCase{"Quiet401NoChallenge", 401, false, false, 9,
                    WebCommunicate::RequestAccessDenied}),
    [](const auto& info) { return std::string(info.param.name); });

// After the credentials, any status but 200, 401 and 407 fails as it would
// have without them.
TEST_F(WebCommunicateTest, AcceptedCredentialsThenAnUnexpectedStatus) {
  ScopedHostSettings noRetries{RegDword("RequestRetries", 0)};
  Route route = XmlRoute();
  route.auth = Route::Auth{"Basic", "alice", "pw"};
  route.status = 503;
  server->SetRoutes({route});
  user.giveCredentials = true;
  user.userName = "alice";
  user.password = "pw";
  auto web = Open();
  ASSERT_TRUE(web);
  WebCommunicate::eRequestStatus status = WebCommunicate::RequestSucceeded;
  EXPECT_FALSE(web->GetToFile(L"", nullptr, nullptr, &status));
  EXPECT_EQ(WebCommunicate::RequestFailed, status);
  EXPECT_EQ(1u, user.questions.size());
  const auto reports = Reports();
  ASSERT_EQ(1u, reports.size());
  EXPECT_EQ(L"An error occurred connecting to the server.  HTTP status code is 503.",
            reports[0].text);
}

TEST_F(WebCommunicateTest, WrongCredentialsAskAgainUntilTheUserGivesUp) {
  Route route = XmlRoute();
  route.auth = Route::Auth{"Basic", "alice", "right"};
  server->SetRoutes({route});
  user.giveCredentials = true;
  user.userName = "alice";
  user.password = "wrong";
  auto web = Open();
  ASSERT_TRUE(web);
  // The scripted user gives up on the third question.
  struct GiveUp {
    ScriptedUser& user;
    static int Answer(QXPrompt* prompt, void* self) {
      auto& u = static_cast<GiveUp*>(self)->user;
      u.questions.push_back({prompt->kind, "", false, 0});
      if (u.questions.size() >= 3) return QXPromptCancel;
      std::snprintf(prompt->credentials.userName, prompt->credentials.userNameSize, "alice");
      std::snprintf(prompt->credentials.password, prompt->credentials.passwordSize, "wrong");
      return QXPromptAccept;
    }
  } giveUp{user};
  QXSetPromptHandler(&GiveUp::Answer, &giveUp);
  WebCommunicate::eRequestStatus status = WebCommunicate::RequestSucceeded;
  EXPECT_FALSE(web->GetToFile(L"", nullptr, nullptr, &status));
  EXPECT_EQ(WebCommunicate::RequestCanceled, status);
  EXPECT_EQ(3u, user.questions.size());
  EXPECT_EQ(3u, server->Requests().size());
}

// --- URLs and objects ----------------------------------------------------------

struct BadUrlCase {
  const char* name;
  const wchar_t* url;
  bool report;
};

class UnparsableUrl : public ::testing::TestWithParam<BadUrlCase> {};

TEST_P(UnparsableUrl, CreateYieldsNull) {
  const auto& c = GetParam();
  ClearReports();
  EXPECT_EQ(nullptr, WebCommunicate::Create(c.url, nullptr, c.report));
  const auto reports = Reports();
  if (!c.report) {
    EXPECT_TRUE(reports.empty());
    return;
  }
  ASSERT_EQ(1u, reports.size());
  EXPECT_EQ(4, reports[0].code);
  EXPECT_NE(std::wstring::npos, reports[0].text.find(c.url ? c.url : L""));
  ClearReports();
}

INSTANTIATE_TEST_SUITE_P(
    Urls, UnparsableUrl,
    ::testing::Values(BadUrlCase{"NoScheme", L"not a url", true},
                      BadUrlCase{"UnknownScheme", L"qxz://127.0.0.1/svc", true},
                      BadUrlCase{"BadHost", L"http://[::1/svc", true},
                      BadUrlCase{"BadPort", L"http://127.0.0.1:99999/", true},
                      BadUrlCase{"Empty", L"", true}, BadUrlCase{"Null", nullptr, true},
                      BadUrlCase{"Quiet", L"not a url", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WebCommunicateReports, PasswordInTheUrlIsLeftOutOfReports) {
  const struct {
    const wchar_t* url;
    const wchar_t* shown;
  } cases[] = {
      {L"http://bob:hunter2@127.0.0.1:1/svc?x=1", L"http://bob@127.0.0.1:1/svc?x=1"},
      // Unencoded "#", "/" or "?" in the password: the URL does not parse.
      {L"http://bob:hun#ter2@127.0.0.1:1/svc", L"http://bob@127.0.0.1:1/svc"},
      {L"http://bob:hun/ter2@127.0.0.1:1/svc", L"http://bob@127.0.0.1:1/svc"},
      {L"http://bob:hun?ter2@127.0.0.1:1/svc", L"http://bob@127.0.0.1:1/svc"},
      // An "@" in the path of a URL that parses is not user information.
      {L"http://127.0.0.1:8080/a@b", L"http://127.0.0.1:8080/a@b"},
  };
  for (const auto& c : cases) {
    ClearReports();
    WebCommunicate::SetInternetError(ERROR_INTERNET_CANNOT_CONNECT, c.url);
    const auto reports = Reports();
    ASSERT_EQ(1u, reports.size()) << c.url;
    EXPECT_EQ(std::wstring::npos, reports[0].text.find(L"ter2")) << reports[0].text;
    EXPECT_NE(std::wstring::npos, reports[0].text.find(std::wstring(L"(") + c.shown + L")"))
        << reports[0].text;
  }
  ClearReports();
  WebCommunicate::SetInternetError(0xFFFFFF, L"http://127.0.0.1/");
  EXPECT_TRUE(Reports().empty());
}

TEST_F(WebCommunicateTest, OwnSessionHasPreconfiguredProxySettings) {
  auto web = Open();
  ASSERT_TRUE(web);
  EXPECT_EQ(server->WUrl("/svc"), web->GetURL());
  WebProxySettings* proxy = nullptr;
  ASSERT_TRUE(web->GetProxySettings(proxy));
  ASSERT_NE(nullptr, proxy);
  EXPECT_EQ(WebProxySettings::AccessPreconfig, proxy->GetAccessType());
  EXPECT_EQ(80, proxy->GetProxyPort());
}

TEST_F(WebCommunicateTest, CallersSessionHasNoProxySettingsAndTakesTheTimeouts) {
  CInternetSession session;
  DWORD connect = 0, send = 0, receive = 0;
  ASSERT_TRUE(session.QueryOption(INTERNET_OPTION_CONNECT_TIMEOUT, connect));
  ASSERT_TRUE(session.QueryOption(INTERNET_OPTION_SEND_TIMEOUT, send));
  {
    WebCommunicatePtr web(WebCommunicate::Create(server->WUrl("/svc").c_str(), &session, true));
    ASSERT_TRUE(web);
    WebProxySettings* proxy = reinterpret_cast<WebProxySettings*>(1);
    EXPECT_FALSE(web->GetProxySettings(proxy));
    EXPECT_EQ(nullptr, proxy);

    ASSERT_TRUE(web->SetTimeouts({0, 0, 30}));
    DWORD value = 0;
    ASSERT_TRUE(session.QueryOption(INTERNET_OPTION_RECEIVE_TIMEOUT, value));
    EXPECT_EQ(30000u, value);
    ASSERT_TRUE(session.QueryOption(INTERNET_OPTION_CONNECT_TIMEOUT, value));
    EXPECT_EQ(connect, value);
    ASSERT_TRUE(session.QueryOption(INTERNET_OPTION_SEND_TIMEOUT, value));
    EXPECT_EQ(send, value);

    ASSERT_TRUE(web->ApplyTimeouts({10, 10, 10}, {0, 20, -1}));
    ASSERT_TRUE(session.QueryOption(INTERNET_OPTION_CONNECT_TIMEOUT, connect));
    ASSERT_TRUE(session.QueryOption(INTERNET_OPTION_SEND_TIMEOUT, send));
    ASSERT_TRUE(session.QueryOption(INTERNET_OPTION_RECEIVE_TIMEOUT, receive));
    EXPECT_EQ(10000u, connect);
    EXPECT_EQ(20000u, send);
    EXPECT_EQ(10000u, receive);

    // Seconds beyond 32 bits of milliseconds give the longest time-out, not
    // a wrapped short one.
    ASSERT_TRUE(web->SetTimeouts({2147483647, 0, 0}));
    ASSERT_TRUE(session.QueryOption(INTERNET_OPTION_CONNECT_TIMEOUT, connect));
    EXPECT_EQ(4294967000u, connect);
    EXPECT_TRUE(web->GetToFile(L"", nullptr, nullptr, nullptr));
  }
  // The caller's session outlives the object and still serves another one.
  WebCommunicatePtr next(WebCommunicate::Create(server->WUrl("/svc").c_str(), &session, true));
  ASSERT_TRUE(next);
  EXPECT_TRUE(next->GetToFile(L"", nullptr, nullptr, nullptr));
}

TEST_F(WebCommunicateTest, OneConnectionServesManyExchanges) {
  qx::inet::CloseIdleConnections(); // none kept from the tests before
  auto web = Open();
  ASSERT_TRUE(web);
  for (int i = 0; i < 100; ++i) {
    QXXmlDocument* document = nullptr;
    ASSERT_TRUE(web->GetDocument(L"?n=1", document, nullptr, nullptr)) << i;
    delete document;
  }
  EXPECT_EQ(100u, server->Requests().size());
  EXPECT_EQ(1, server->ConnectionCount());
}

// --- time-outs -------------------------------------------------------------------

TEST_F(WebCommunicateTest, ConnectTimeout) {
  StalledListener stalled;
  WebCommunicatePtr web(WebCommunicate::Create(
      (L"http://127.0.0.1:" + std::to_wstring(stalled.Port()) + L"/svc").c_str(), nullptr, true));
  ASSERT_TRUE(web);
  ASSERT_TRUE(web->SetTimeouts({1, 0, 0}));
  WebCommunicate::eRequestStatus status = WebCommunicate::RequestSucceeded;
  EXPECT_FALSE(web->GetToFile(L"", nullptr, nullptr, &status));
  EXPECT_EQ(WebCommunicate::RequestFailed, status);
  const auto reports = Reports();
  ASSERT_EQ(1u, reports.size());
  EXPECT_EQ(AccessText(ERROR_INTERNET_TIMEOUT, web->GetURL()), reports[0].text);
}

struct StallCase {
  const char* name;
  Route route;
  WebTimeouts timeouts;
  bool post;
};

class Stalled : public WebCommunicateTest, public ::testing::WithParamInterface<StallCase> {};

TEST_P(Stalled, TimesOut) {
  const auto& c = GetParam();
  server->SetRoutes({c.route});
  auto web = Open();
  ASSERT_TRUE(web);
  ASSERT_TRUE(web->SetTimeouts(c.timeouts));
  const std::string request = dir.File("request.bin");
  if (c.post) WriteFile(request, std::string(64 << 20, 'x'));
  WebCommunicate::eRequestStatus status = WebCommunicate::RequestSucceeded;
  const std::string out = dir.File("answer.xml");
  EXPECT_FALSE(web->PostFile(c.post ? Widen(request).c_str() : nullptr, Widen(out).c_str(), nullptr,
                             &status));
  EXPECT_EQ(WebCommunicate::RequestFailed, status);
  const auto reports = Reports();
  ASSERT_EQ(1u, reports.size());
  EXPECT_EQ(AccessText(ERROR_INTERNET_TIMEOUT, web->GetURL()), reports[0].text);
}

Route StallRoute(int beforeReadMs, int beforeHeadersMs, int betweenChunksMs) {
  Route route = XmlRoute();
  route.delayBeforeReadMs = beforeReadMs;
  route.delayBeforeHeadersMs = beforeHeadersMs;
  if (betweenChunksMs) {
    route.body.clear();
    route.bodySize = 1 << 20;
    route.chunkSize = 1024;
    route.delayBetweenChunksMs = betweenChunksMs;
  }
  return route;
}

INSTANTIATE_TEST_SUITE_P(
    Timeouts, Stalled,
    ::testing::Values(StallCase{"SendNoUploadProgress", StallRoute(4000, 0, 0), {0, 1, 0}, true},
                      StallCase{"ReceiveNoAnswer", StallRoute(0, 4000, 0), {0, 0, 1}, false},
                      StallCase{"ReceiveBodyStalls", StallRoute(0, 0, 4000), {0, 0, 1}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- certificates ------------------------------------------------------------------

struct CertificateCase {
  const char* name;
  TlsCert cert;
  bool trustCa;
  bool accept;
  unsigned error; // the question asked; 0: none
};

class Certificates : public ::testing::TestWithParam<CertificateCase> {};

TEST_P(Certificates, PromptDecides) {
  const auto& c = GetParam();
  std::optional<TrustTestCa> trust;
  if (c.trustCa) trust.emplace();
  TestHttpServer tls(c.cert);
  tls.SetRoutes({XmlRoute()});
  ScriptedUser user;
  user.trustCertificate = c.accept;
  ClearReports();
  WebCommunicatePtr web(WebCommunicate::Create(tls.WUrl("/svc").c_str(), nullptr, true));
  ASSERT_TRUE(web);
  TempDir dir;
  const std::string out = dir.File("answer.xml");
  WebCommunicate::eRequestStatus status = WebCommunicate::RequestSucceeded;
  const bool ok = web->GetToFile(L"", Widen(out).c_str(), nullptr, &status);
  if (c.error) {
    ASSERT_EQ(1u, user.questions.size());
    EXPECT_EQ(QXPromptCertificate, user.questions[0].kind);
    EXPECT_EQ(c.error, user.questions[0].error);
  } else {
    EXPECT_TRUE(user.questions.empty());
  }
  if (c.accept || !c.error) {
    EXPECT_TRUE(ok);
    EXPECT_EQ(WebCommunicate::RequestSucceeded, status);
    EXPECT_EQ(kXml, ReadFile(out));
    EXPECT_TRUE(Reports().empty());
    return;
  }
  EXPECT_FALSE(ok);
  EXPECT_EQ(WebCommunicate::RequestFailed, status);
  const auto reports = Reports();
  ASSERT_EQ(1u, reports.size());
  EXPECT_EQ(AccessText(ERROR_CANCELLED, web->GetURL()), reports[0].text);
  EXPECT_TRUE(tls.Requests().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Servers, Certificates,
    ::testing::Values(
        CertificateCase{"TrustedNoQuestion", TlsCert::Good, true, false, 0},
        CertificateCase{"SelfSignedAccepted", TlsCert::SelfSigned, false, true, 12045},
        CertificateCase{"SelfSignedCancelled", TlsCert::SelfSigned, false, false, 12045},
        CertificateCase{"UnknownCaAccepted", TlsCert::Good, false, true, 12045},
        CertificateCase{"ExpiredAccepted", TlsCert::Expired, true, true, 12037},
        CertificateCase{"ExpiredCancelled", TlsCert::Expired, true, false, 12037},
        CertificateCase{"WrongNameAccepted", TlsCert::WrongName, true, true, 12038}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
