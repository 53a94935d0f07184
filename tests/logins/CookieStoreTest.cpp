// The process's cookie store: a login with Basic that redirects to a page
// needing its session cookie works in one request with cookies kept, and
// fails as before without them.

#include "LoginTestSupport.h"
#include "TokenServer.h"

#include "logins/CookieStore.h"

#include <quorvex/frame/HostDefaults.h>

#include <gtest/gtest.h>

namespace qx::test {
namespace {

// Each test starts and ends with no reports and an empty cookie store. TearDown also resets the
// host defaults, so a KeepCookies switched on in a test does not carry over.
class CookieStoreTest : public ::testing::Test {
protected:
  void SetUp() override {
    ClearReports();
    qx::logins::ForgetAllCookies();
  }
  void TearDown() override {
    QXResetHostDefaults();
    qx::logins::ForgetAllCookies();
    ClearReports();
  }
  TokenServer server;
};

TEST_F(CookieStoreTest, ALoginThroughARedirectNeedsTheKeptCookies) {
  // An entry with no token URL and no kind, so the login is plain user and password, as in the
  // file's opening comment.
  const ServerEntry entry({server.WUrl("/cookie/login"), L"", Widen(TokenServer::kUser),
                           Widen(TokenServer::kPassword), L"", L""});
  {
    SCOPED_TRACE("cookies off, as the library does by default");
    const Fetched fetched = FetchFor(entry, server.WUrl("/cookie/login"));
    EXPECT_FALSE(fetched.ok);
    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 1u);
    // Without cookies, the single report has code 3 and carries the server's 403.
    EXPECT_EQ(reports[0].code, 3);
    EXPECT_NE(reports[0].text.find(L"403"), std::wstring::npos);
  }
  ClearReports();
  // The call returns 1 when the setting is taken.
  ASSERT_EQ(QXSetHostDefaultNumber(L"KeepCookies", 1), 1);
  {
    SCOPED_TRACE("cookies on");
    const Fetched fetched = FetchFor(entry, server.WUrl("/cookie/login"));
    EXPECT_TRUE(fetched.ok);
    EXPECT_NE(fetched.body.find("login=\"cookie\""), std::string::npos) << fetched.body;
  }
  {
    SCOPED_TRACE("the store serves the next channel, without any login");
    // This channel has no login record, so its success rests on the stored cookie alone.
    const WebCommunicatePtr channel(
        WebCommunicate::Create(server.WUrl("/cookie/page").c_str(), nullptr, true));
    ASSERT_TRUE(channel);
    WebCommunicate::eRequestStatus status{};
    EXPECT_TRUE(channel->GetToFile(L"", nullptr, nullptr, &status));
  }
  // Resetting switches KeepCookies off without emptying the store, so this checks that a cookie
  // still held is not sent.
  QXResetHostDefaults();
  {
    SCOPED_TRACE("switched off again, no cookie goes");
    const WebCommunicatePtr channel(
        WebCommunicate::Create(server.WUrl("/cookie/page").c_str(), nullptr, true));
    ASSERT_TRUE(channel);
    WebCommunicate::eRequestStatus status{};
    EXPECT_FALSE(channel->GetToFile(L"", nullptr, nullptr, &status));
    // The server's last request is the one this channel made, and it carries no Cookie header.
    EXPECT_FALSE(server.Requests().back().Header("Cookie").has_value());
  }
}

TEST_F(CookieStoreTest, CookiesGoOnlyWhereTheirDomainAndPathAllow) {
  ASSERT_EQ(QXSetHostDefaultNumber(L"KeepCookies", 1), 1);
  const ServerEntry entry({server.WUrl("/cookie/login"), L"", Widen(TokenServer::kUser),
                           Widen(TokenServer::kPassword), L"", L""});
  // The login stores the cookie that the two requests below must not carry.
  ASSERT_TRUE(FetchFor(entry, server.WUrl("/cookie/login")).ok);
  // The cookie's path is /cookie: a request under /map carries none, nor
  // does one to another host.
  const WebCommunicatePtr channel(
      WebCommunicate::Create(server.WUrl("/map/form").c_str(), nullptr, true));
  ASSERT_TRUE(channel);
  WebCommunicate::eRequestStatus status{};
  // The result is ignored; only the headers of the request matter.
  channel->GetToFile(L"", nullptr, nullptr, &status);
  EXPECT_FALSE(server.Requests().back().Header("Cookie").has_value());
  // A second server on its own port, reached through the name localhost, counts as another host
  // for the cookie.
  TestHttpServer other;
  other.SetRoutes({DocumentRoute("/cookie/page", "<other/>")});
  const WebCommunicatePtr elsewhere(
      WebCommunicate::Create(other.WUrl("/cookie/page", "localhost").c_str(), nullptr, true));
  ASSERT_TRUE(elsewhere);
  EXPECT_TRUE(elsewhere->GetToFile(L"", nullptr, nullptr, &status));
  ASSERT_EQ(other.Requests().size(), 1u);
  EXPECT_FALSE(other.Requests()[0].Header("Cookie").has_value());
}

} // namespace
} // namespace qx::test
