// A busy server's 429, 502, 503 and 504 answers to a GET, once the host
// switches retries on: sent again after the wait that Retry-After names,
// within RequestRetries and RetryMaxWait; never a POST; the prompts are not
// asked again.

#include "ScopedHostSettings.h"
#include "TestServers.h"
#include "TransportTestSupport.h"
#include "internet/TraceRecorder.h"

#include "transport/RetryPolicy.h"

#include <quorvex/platform/ProgressHandler.h>
#include <quorvex/xmldoc/QXXmlDocument.h>

#include <curl/curl.h>

#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <string>
#include <vector>

using namespace qx::test;
using qx::transport::RetryAfterWait;
using std::chrono::seconds;

namespace {

const char kXml[] = "<?xml version=\"1.0\"?><answer>42</answer>";

Route Answer() {
  Route route;
  route.path = "/svc";
  route.headers = {{"Content-Type", "text/xml"}};
  route.body = kXml;
  return route;
}

Route Busy(int status, const std::string& retryAfter, int times = 0) {
  Route route;
  route.path = "/svc";
  route.status = status;
  if (!retryAfter.empty()) route.headers = {{"Retry-After", retryAfter}};
  route.body = "busy\n";
  route.times = times;
  return route;
}

std::string HttpDate(std::time_t when) {
  char text[64];
  std::tm parts{};
  gmtime_r(&when, &parts);
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
  return text;
}

std::vector<QXProgress> g_waits;
int RecordWaits(const QXProgress* progress, void*) {
  if (progress->direction == QXProgressWaiting) g_waits.push_back(*progress);
  return 0;
}

using RetryTest = ServerTest;

TEST(RetryAfter, ReadsSecondsAndHttpDates) {
  const std::time_t now = 1'700'000'000;
  const struct {
    std::string value;
    std::optional<seconds> wait;
  } cases[] = {
      {"1", seconds(1)},
      {" 0 ", seconds(0)},
      {"120", seconds(120)},
      {"99999999999999999999999", seconds::max()},
      {HttpDate(now + 7), seconds(7)},
      {"Tuesday, 14-Nov-23 22:13:27 GMT", seconds(7)}, // RFC 850, the same moment
      {"Tue Nov 14 22:13:27 2023", seconds(7)},        // asctime
      {HttpDate(now - 60), seconds(0)},                // gone by
      {"", std::nullopt},
      {"soon", std::nullopt},
      {"-5", std::nullopt},
      {"1.5", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(c.wait, RetryAfterWait(c.value, now));
  }
}

TEST_F(RetryTest, EachBusyStatusIsAskedAgainAfterItsWait) {
  ScopedHostSettings settings{RegDword("RequestRetries", 2), RegDword("RetryMaxWait", 3)};
  for (const int status : {429, 502, 503, 504}) {
    SCOPED_TRACE(status);
    server->ClearLog();
    server->SetRoutes({Busy(status, "0", 1), Answer()});
    auto web = Open();
    ASSERT_TRUE(web);
    WebCommunicate::eRequestStatus result = WebCommunicate::RequestFailed;
    QXXmlDocument* document = nullptr;
    ASSERT_TRUE(web->GetDocument(L"", document, nullptr, &result));
    delete document;
    EXPECT_EQ(WebCommunicate::RequestSucceeded, result);
    EXPECT_EQ(2u, server->Requests().size());
    EXPECT_TRUE(Reports().empty());
  }
}

// The trace shows the retry inside the exchange it repeats, between the
// busy answer and the request sent again.
TEST_F(RetryTest, TheTraceShowsTheRetryInItsExchange) {
  ScopedHostSettings settings{RegDword("RequestRetries", 2), RegDword("RetryMaxWait", 3)};
  server->SetRoutes({Busy(503, "1", 1), Answer()});
  auto web = Open();
  ASSERT_TRUE(web);
  TraceRecorder trace;
  QXXmlDocument* document = nullptr;
  ASSERT_TRUE(web->GetDocument(L"", document, nullptr, nullptr));
  delete document;
  const auto retries = trace.Of(QXTraceRetry);
  ASSERT_EQ(1u, retries.size());
  EXPECT_EQ(2u, retries[0].attempt);
  EXPECT_EQ(1000u, retries[0].waitMilliseconds);
  EXPECT_EQ(503, retries[0].status);
  const auto requests = trace.Of(QXTraceRequest);
  ASSERT_EQ(2u, requests.size());
  EXPECT_EQ(requests[0].exchange, retries[0].exchange);
  EXPECT_EQ(requests[1].exchange, retries[0].exchange);
  EXPECT_EQ(requests[0].session, retries[0].session);
  EXPECT_EQ(requests[0].url, retries[0].url);
  EXPECT_TRUE(trace.InOrder({QXTraceRequest, QXTraceResponse, QXTraceRetry, QXTraceRequest}));
}

TEST_F(RetryTest, BothFormsOfRetryAfterAreWaitedFor) {
  ScopedHostSettings settings{RegDword("RequestRetries", 2), RegDword("RetryMaxWait", 3)};
  // The date is made as the answer is set up, just before it is sent: two
  // seconds ahead at a resolution of a second asks for a wait of one to two.
  const struct {
    const char* name;
    std::string (*retryAfter)();
  } cases[] = {{"seconds", [] { return std::string("1"); }},
               {"date", [] { return HttpDate(std::time(nullptr) + 2); }}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server->ClearLog();
    server->SetRoutes({Busy(503, c.retryAfter(), 1), Answer()});
    g_waits.clear();
    QXSetProgressCancelHandler(RecordWaits, nullptr);
    auto web = Open();
    ASSERT_TRUE(web);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(web->GetToFile(L"", nullptr, nullptr, nullptr));
    const auto waited = std::chrono::steady_clock::now() - start;
    QXSetProgressHandler(nullptr, nullptr);
    EXPECT_EQ(2u, server->Requests().size());
    // The date has a resolution of a second: it asks for one to two.
    EXPECT_GE(waited, std::chrono::milliseconds(900));
    // The host saw the pause, from nothing to its whole length.
    ASSERT_FALSE(g_waits.empty());
    EXPECT_EQ(0u, g_waits.front().bytesDone);
    EXPECT_GE(g_waits.front().bytesTotal, 900);
    EXPECT_EQ(static_cast<std::uint64_t>(g_waits.back().bytesTotal), g_waits.back().bytesDone);
  }
}

TEST_F(RetryTest, AWaitBeyondTheLimitIsNotTakenAndTheAnswerStands) {
  ScopedHostSettings settings{RegDword("RequestRetries", 2), RegDword("RetryMaxWait", 2)};
  server->SetRoutes({Busy(503, "5"), Answer()});
  auto web = Open();
  ASSERT_TRUE(web);
  WebCommunicate::eRequestStatus result = WebCommunicate::RequestSucceeded;
  EXPECT_FALSE(web->GetToFile(L"", nullptr, nullptr, &result));
  EXPECT_EQ(WebCommunicate::RequestFailed, result);
  EXPECT_EQ(1u, server->Requests().size());
  const auto reports = Reports();
  ASSERT_EQ(1u, reports.size());
  // With retries on, the report names the reason and the URL.
  EXPECT_EQ(L"An error occurred connecting to the server.  HTTP status code is 503 (Service "
            L"Unavailable) for " +
                server->WUrl("/svc") + L".",
            reports[0].text);
}

TEST_F(RetryTest, RetriesEndAndTheLastAnswerIsReported) {
  const struct {
    const char* name;
    std::optional<unsigned> retries;
    std::size_t requests;
  } cases[] = {{"not set", std::nullopt, 1}, {"none", 0, 1}, {"two", 2, 3}, {"four", 4, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClearReports();
    server->ClearLog();
    ScopedHostSettings settings{c.retries ? RegDword("RequestRetries", *c.retries) : ""};
    server->SetRoutes({Busy(502, "0", 10), Busy(504, "0")});
    auto web = Open();
    ASSERT_TRUE(web);
    EXPECT_FALSE(web->GetToFile(L"", nullptr, nullptr, nullptr));
    EXPECT_EQ(c.requests, server->Requests().size());
    const auto reports = Reports();
    ASSERT_EQ(1u, reports.size());
    // Without retries, the plain status report; with them, the reason, the
    // URL and the attempts it took.
    const std::wstring detail = c.retries.value_or(0) == 0
                                    ? L""
                                    : L" (Bad Gateway) for " + server->WUrl("/svc") + L" after " +
                                          std::to_wstring(c.requests) + L" attempts";
    EXPECT_EQ(L"An error occurred connecting to the server.  HTTP status code is 502" + detail +
                  L".",
              reports[0].text);
  }
}

TEST_F(RetryTest, APostIsNeverSentAgain) {
  ScopedHostSettings settings{RegDword("RequestRetries", 2)};
  server->SetRoutes({Busy(503, "0", 1), Answer()});
  TempDir dir;
  WriteFile(dir.File("request.xml"), kXml);
  auto web = Open();
  ASSERT_TRUE(web);
  EXPECT_FALSE(web->PostFile(Widen(dir.File("request.xml")).c_str(), nullptr, nullptr, nullptr));
  const auto requests = server->Requests();
  ASSERT_EQ(1u, requests.size());
  EXPECT_EQ("POST", requests[0].method);
  // A GET of the object through PostFile is no POST: it is sent again.
  server->ClearLog();
  server->SetRoutes({Busy(503, "0", 1), Answer()});
  EXPECT_TRUE(web->PostFile(nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(2u, server->Requests().size());
}

TEST_F(RetryTest, TheCredentialsAreNotAskedForAgain) {
  ScopedHostSettings settings{RegDword("RequestRetries", 2)};
  Route busy = Busy(503, "0", 1);
  busy.auth = Route::Auth{"Basic", "alice", "pw"};
  Route answer = Answer();
  answer.auth = busy.auth;
  server->SetRoutes({busy, answer});
  user.giveCredentials = true;
  user.userName = "alice";
  user.password = "pw";
  auto web = Open();
  ASSERT_TRUE(web);
  EXPECT_TRUE(web->GetToFile(L"", nullptr, nullptr, nullptr));
  EXPECT_EQ(1u, user.questions.size());
  const auto requests = server->Requests();
  ASSERT_EQ(3u, requests.size()); // challenged, busy, answered
  EXPECT_TRUE(requests[2].Header("Authorization").has_value());
}

} // namespace
