// Authentication against the local server: the query as sent, the
// transport's outcome, and the password kept out of reports, error texts and
// temporary files.

#include "XlsTestSupport.h"
#include "internet/TraceRecorder.h"

#include <quorvex/frame/ErrorFrame.h>
#include <quorvex/platform/ProgressHandler.h>
#include <quorvex/platform/Registry.h>
#include <quorvex/utility/Tovek.h>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace xlstest;
using qx::test::TempDir;
using qx::test::Widen;
using U = OrvantaXmlUtil;
using Status = WebCommunicate::eRequestStatus;

// The status is expected untouched: the call runs once from each of two
// starting values, since no value outside the enumeration may be stored.
constexpr std::optional<Status> kUntouched;

class Authenticate : public LocationServerTest {
protected:
  static void SetUpTestSuite() {
    LocationServerTest::SetUpTestSuite();
    server->AddUser("zo\xC3\xAB & co", "p&w=#% x+\xC3\xA9");
  }
};

struct AuthCase {
  const char* name;
  const wchar_t* user;
  const wchar_t* password;
  bool result;
  std::optional<Status> status;
  const char* target; // null: nothing sent
  std::vector<Report> reports;
};

TEST_F(Authenticate, QueryAndOutcome) {
  const AuthCase cases[] = {
      {"KnownUser",
       L"ann",
       L"s3cret",
       true,
       WebCommunicate::RequestSucceeded,
       "/ols?emx=authenticate&user=ann&password=s3cret",
       {}},
      // Reserved characters, a blank, a percent sign and non-ASCII letters
      // reach the server as they were typed.
      {"ReservedCharacters",
       L"zo\u00EB & co",
       L"p&w=#% x+\u00E9",
       true,
       WebCommunicate::RequestSucceeded,
       "/ols?emx=authenticate&user=zo%C3%AB%20%26%20co&password=p%26w%3D%23%25%20x%2B%C3%A9",
       {}},
      {"WrongPassword",
       L"ann",
       L"nope",
       false,
       WebCommunicate::RequestCanceled,
       "/ols?emx=authenticate&user=ann&password=nope",
       {{11, L"Operation canceled."}}},
      {"NoPassword",
       L"ann",
       nullptr,
       false,
       WebCommunicate::RequestCanceled,
       "/ols?emx=authenticate&user=ann",
       {{11, L"Operation canceled."}}},
      {"UnknownUser",
       L"bob",
       L"s3cret",
       false,
       WebCommunicate::RequestFailed,
       "/ols?emx=authenticate&user=bob&password=s3cret",
       {{3, L"An error occurred connecting to the server.  HTTP status code is 403."}}},
      {"EmptyUser", L"", L"s3cret", true, kUntouched, nullptr, {}},
      {"NullUser", nullptr, L"s3cret", true, kUntouched, nullptr, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClearReports();
    server->Http().ClearLog();
    const WebPtr web = Open();
    ASSERT_TRUE(web);
    for (const Status start :
         {WebCommunicate::RequestAccessDenied, WebCommunicate::RequestFailed}) {
      Status status = start;
      EXPECT_EQ(U::Authenticate(web.get(), c.user, c.password, &status), c.result);
      EXPECT_EQ(status, c.status.value_or(start));
      if (c.status) break; // a request was sent: once is enough
    }
    const auto requests = server->Http().Requests();
    if (c.target) {
      ASSERT_EQ(requests.size(), 1u);
      EXPECT_EQ(requests[0].method, "GET");
      EXPECT_EQ(requests[0].target, c.target);
    } else {
      EXPECT_TRUE(requests.empty());
    }
    EXPECT_EQ(Reports(), c.reports);
  }
}

// Whatever fails, the password shows up in no report, no error text and no
// file left in the temporary directory, even with the host asking to keep
// temporary files.
TEST_F(Authenticate, ThePasswordStaysOutOfReportsAndFiles) {
  const std::wstring password = L"hunter2&secret";
  TempDir registry;
  std::ofstream(registry.File("host.reg")) << "Windows Registry Editor Version 5.00\r\n\r\n"
                                              "[HKEY_CURRENT_USER\\Software\\Quorvex\\XlsTests]\r\n"
                                              "\"PreserveWMSTempFiles\"=dword:00000001\r\n"
                                              "\"PreserveRoutingTempFiles\"=dword:00000001\r\n";
  ASSERT_TRUE(QXBindRegistryFile(HKEY_CURRENT_USER, Widen(registry.File("host.reg")).c_str()));
  SetZelRegKey(HKEY_CURRENT_USER, L"Software\\Quorvex\\XlsTests");
  ASSERT_TRUE(KeepTempFiles(TempFileRouting));
  TempDir temp;
  qx::test::ScopedEnv tmpdir("TMPDIR", temp.Path());

  const std::wstring unreachable =
      L"http://127.0.0.1:" + std::to_wstring(qx::test::FreePort()) + L"/ols";
  const std::wstring urls[] = {server->ServiceUrl(), server->ServiceUrl(), unreachable};
  const wchar_t* users[] = {L"ann", L"bob", L"ann"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ClearReports();
    const WebPtr web(WebCommunicate::Create(urls[i].c_str(), nullptr, true));
    ASSERT_TRUE(web);
    Status status = WebCommunicate::RequestSucceeded;
    EXPECT_FALSE(U::Authenticate(web.get(), users[i], password.c_str(), &status));
    const auto reports = Reports();
    EXPECT_EQ(reports.size(), 1u);
    for (const auto& report : reports) {
      EXPECT_EQ(report.text.find(L"hunter2"), std::wstring::npos)
          << Tovek::WStringToString(report.text.c_str());
      EXPECT_EQ(report.text.find(L"emx="), std::wstring::npos);
    }
    EXPECT_EQ(std::wstring(web->GetLastErrorText()).find(L"hunter2"), std::wstring::npos);
  }
  // The unreachable server's report names its URL as given, without query.
  EXPECT_EQ(Reports().at(0).code, 4);
  EXPECT_NE(Reports().at(0).text.find(L"(" + unreachable + L")"), std::wstring::npos);
  EXPECT_TRUE(std::filesystem::is_empty(temp.Path()));
  QXBindRegistryFile(HKEY_CURRENT_USER, nullptr);
}

// A host's trace and progress handlers see the login's URL and request line
// without the password, whether the server accepts it, refuses it, or takes
// its time (the progress handler then hears of the wait).
TEST_F(Authenticate, HandlersSeeNoPassword) {
  qx::test::TestHttpServer slow;
  qx::test::Route late;
  late.path = "/ols";
  late.delayBeforeHeadersMs = 400;
  slow.AddRoute(late);
  std::vector<std::string> progressUrls;
  const auto keepUrl = [](const QXProgress* p, void* urls) {
    static_cast<std::vector<std::string>*>(urls)->push_back(p->url);
  };
  QXSetProgressHandler(keepUrl, &progressUrls);
  qx::test::TraceRecorder trace;
  const struct {
    std::wstring url;
    const wchar_t* password;
  } logins[] = {{server->ServiceUrl(), L"s3cret"},
                {server->ServiceUrl(), L"wrong-XLS-pw"},
                {slow.WUrl("/ols"), L"s3cret"}};
  for (const auto& login : logins) {
    const WebPtr web(WebCommunicate::Create(login.url.c_str(), nullptr, true));
    ASSERT_TRUE(web);
    Status status = WebCommunicate::RequestFailed;
    U::Authenticate(web.get(), L"ann", login.password, &status);
  }
  QXSetProgressHandler(nullptr, nullptr);
  const auto requests = trace.Of(QXTraceRequest);
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(
      requests[0].text.rfind("GET /ols?emx=authenticate&user=ann&password=*** HTTP/1.1\r\n", 0), 0u)
      << requests[0].text;
  EXPECT_FALSE(progressUrls.empty());
  std::string all = trace.AllText();
  for (const auto& url : progressUrls)
    all += "\n" + url;
  for (const char* secret : {"s3cret", "wrong-XLS-pw"})
    EXPECT_EQ(all.find(secret), std::string::npos) << secret << " in\n" << all;
}

// A key in the service's own URL does not show in the report that names it.
TEST_F(Authenticate, ReportsHideAKeyInTheServiceUrl) {
  const std::wstring unreachable = L"http://127.0.0.1:" + std::to_wstring(qx::test::FreePort()) +
                                   L"/ols?key=service-KEY-1&api_key=service-KEY-2&v=2";
  const WebPtr web(WebCommunicate::Create(unreachable.c_str(), nullptr, true));
  ASSERT_TRUE(web);
  EXPECT_FALSE(U::Authenticate(web.get(), L"ann", L"s3cret", nullptr));
  const auto reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].text.find(L"service-KEY"), std::wstring::npos)
      << Tovek::WStringToString(reports[0].text.c_str());
  EXPECT_NE(reports[0].text.find(L"/ols?key=***&api_key=***&v=2)"), std::wstring::npos)
      << Tovek::WStringToString(reports[0].text.c_str());
}

TEST_F(Authenticate, WithoutTransportNothingIsSent) {
  Status status = WebCommunicate::RequestAccessDenied;
  EXPECT_FALSE(U::Authenticate(nullptr, L"ann", L"s3cret", &status));
  EXPECT_EQ(status, WebCommunicate::RequestAccessDenied);
  EXPECT_TRUE(U::Authenticate(nullptr, L"", L"s3cret", &status));
}

} // namespace
