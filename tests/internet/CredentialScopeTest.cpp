// Where credentials go: kept per scheme, host and port; never to another
// host after a redirect, with the caller's Authorization and Cookie headers;
// and what the credential question tells the host.

#include "InternetTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace qx::test;

Route Protected(const std::string& path) {
  Route r;
  r.path = path;
  r.body = "granted";
  r.auth = Route::Auth{"Basic", "alice", "wonder land", "maps"};
  return r;
}

class CredentialScope : public testing::Test {
protected:
  CredentialScope() {
    prompts.user = "alice";
    prompts.password = "wonder land";
  }
  // Asks, answers and resends until the server stops asking.
  static void SendAnswering(CHttpFile& file) {
    ASSERT_TRUE(file.SendRequest());
    for (int round = 0; round < 5 && (StatusOf(file) == 401 || StatusOf(file) == 407); ++round) {
      ASSERT_EQ(file.ErrorDlg(nullptr), ERROR_INTERNET_FORCE_RETRY);
      ASSERT_TRUE(file.SendRequest());
    }
  }
  TrustTestCa trust;
  CInternetSession session{L"qx-test", 1, INTERNET_OPEN_TYPE_DIRECT};
  ScriptedPrompts prompts;
};

TEST_F(CredentialScope, CredentialsGivenOverHttpsAreNotSentOverPlainHttp) {
  int port = 0;
  {
    TestHttpServer secure(TlsCert::Good);
    secure.AddRoute(Protected("/secret"));
    port = secure.Port();
    auto ex = Open(session, secure.Url("/secret"));
    SendAnswering(*ex.file);
    EXPECT_EQ(StatusOf(*ex.file), 200u);
  }
  // A plain server now answers on the same host and port.
  TestHttpServer plain(TlsCert::None, port);
  Route open;
  open.path = "/secret";
  plain.AddRoute(open);
  auto ex = Open(session, plain.Url("/secret"));
  ASSERT_TRUE(ex.file->SendRequest());
  ASSERT_EQ(plain.Requests().size(), 1u);
  EXPECT_FALSE(plain.Requests()[0].Header("Authorization").has_value());
  EXPECT_EQ(prompts.seen.size(), 1u);
}

TEST_F(CredentialScope, KeptCredentialsGoToTheirOwnSchemeHostAndPort) {
  TestHttpServer server;
  Route r = Protected("/secret");
  r.prefix = true;
  server.AddRoute(r);
  {
    auto first = Open(session, server.Url("/secret/1"));
    SendAnswering(*first.file);
  }
  auto again = Open(session, server.Url("/secret/2"));
  ASSERT_TRUE(again.file->SendRequest());
  EXPECT_EQ(StatusOf(*again.file), 200u);
  EXPECT_EQ(prompts.seen.size(), 1u);
  // The same port under another name is another host.
  auto other = Open(session, server.Url("/secret/3", "localhost"));
  ASSERT_TRUE(other.file->SendRequest());
  EXPECT_EQ(StatusOf(*other.file), 401u);
}

TEST_F(CredentialScope, QuestionTellsTheLinkAndTheAttempt) {
  TestHttpServer plain;
  TestHttpServer secure(TlsCert::Good);
  for (TestHttpServer* server : {&plain, &secure}) {
    SCOPED_TRACE(server->Url("/"));
    server->AddRoute(Protected("/secret"));
    prompts.seen.clear();
    prompts.password = "wrong";
    auto ex = Open(session, server->Url("/secret"));
    ASSERT_TRUE(ex.file->SendRequest());
    for (int i = 0; i < 2; ++i) {
      ASSERT_EQ(ex.file->ErrorDlg(nullptr), ERROR_INTERNET_FORCE_RETRY);
      ASSERT_TRUE(ex.file->SendRequest());
      EXPECT_EQ(StatusOf(*ex.file), 401u);
    }
    prompts.password = "wonder land";
    ASSERT_EQ(ex.file->ErrorDlg(nullptr), ERROR_INTERNET_FORCE_RETRY);
    ASSERT_TRUE(ex.file->SendRequest());
    EXPECT_EQ(StatusOf(*ex.file), 200u);

    ASSERT_EQ(prompts.seen.size(), 3u);
    for (unsigned i = 0; i < 3; ++i) {
      EXPECT_EQ(prompts.seen[i].attempt, i + 1);
      EXPECT_EQ(prompts.seen[i].isEncrypted, server->Secure());
    }
    // A new exchange starts again at the first attempt.
    session.Close();
    prompts.password = "wrong";
    auto next = Open(session, server->Url("/secret"));
    ASSERT_TRUE(next.file->SendRequest());
    ASSERT_EQ(next.file->ErrorDlg(nullptr), ERROR_INTERNET_FORCE_RETRY);
    EXPECT_EQ(prompts.seen.back().attempt, 1u);
  }
}

// After a redirect to another host, nothing of the first host goes along:
// neither the caller's Authorization and Cookie headers nor the credentials
// that answered the first host, whether asked for in this exchange or kept
// from an earlier one.
TEST_F(CredentialScope, RedirectToAnotherHostCarriesNothingOfTheFirst) {
  TestHttpServer first;
  TestHttpServer second;
  const std::string elsewhere = second.Url("/landing", "localhost");
  Route moved;
  moved.path = "/moved";
  moved.status = 302;
  moved.headers = {{"Location", elsewhere}};
  Route guarded = Protected("/guarded");
  guarded.status = 302;
  guarded.headers = moved.headers;
  first.SetRoutes({moved, guarded});
  Route landing;
  landing.path = "/landing";
  landing.body = "landed";
  second.AddRoute(landing);

  {
    auto ex = Open(session, first.Url("/moved"));
    ASSERT_TRUE(ex.file->AddRequestHeaders(L"Authorization: Bearer first-token\r\n"
                                           L"Cookie: id=first-cookie\r\n"));
    ASSERT_TRUE(ex.file->SendRequest());
    EXPECT_EQ(ReadAll(*ex.file), "landed");
  }
  for (int round = 0; round < 2; ++round) { // asked for, then kept
    auto ex = Open(session, first.Url("/guarded"));
    SendAnswering(*ex.file);
    EXPECT_EQ(ReadAll(*ex.file), "landed");
  }
  EXPECT_EQ(prompts.seen.size(), 1u);

  const auto sent = first.Requests();
  ASSERT_GE(sent.size(), 3u);
  EXPECT_EQ(sent[0].Header("Cookie"), "id=first-cookie");
  EXPECT_TRUE(sent.back().Header("Authorization").has_value());
  const auto arrived = second.Requests();
  ASSERT_EQ(arrived.size(), 3u);
  for (const auto& request : arrived) {
    EXPECT_FALSE(request.Header("Authorization").has_value());
    EXPECT_FALSE(request.Header("Cookie").has_value());
  }
}

// A redirect to another port whose server asks: the question names that
// server, whose realm it shows, and the answer is not given to the server
// the request named.
TEST_F(CredentialScope, QuestionNamesTheServerThatAsked) {
  TestHttpServer first;
  TestHttpServer second;
  Route moved;
  moved.path = "/moved";
  moved.status = 302;
  moved.headers = {{"Location", second.Url("/guarded")}};
  first.AddRoute(moved);
  Route guarded = Protected("/guarded");
  guarded.auth->realm = "second-realm";
  second.AddRoute(guarded);

  auto ex = Open(session, first.Url("/moved"));
  ASSERT_TRUE(ex.file->SendRequest());
  ASSERT_EQ(StatusOf(*ex.file), 401u);
  ASSERT_EQ(ex.file->ErrorDlg(nullptr), ERROR_INTERNET_FORCE_RETRY);
  ASSERT_EQ(prompts.seen.size(), 1u);
  EXPECT_EQ(prompts.seen[0].server, "127.0.0.1");
  EXPECT_EQ(prompts.seen[0].port, static_cast<unsigned>(second.Port()));
  EXPECT_EQ(prompts.seen[0].realm, "second-realm");
  EXPECT_FALSE(prompts.seen[0].isProxy);

  ASSERT_TRUE(ex.file->SendRequest());
  for (const auto& request : first.Requests())
    EXPECT_FALSE(request.Header("Authorization").has_value());

  // Kept for the server that asked: a request to it is answered at once.
  auto direct = Open(session, second.Url("/guarded"));
  ASSERT_TRUE(direct.file->SendRequest());
  EXPECT_EQ(StatusOf(*direct.file), 200u);
  EXPECT_EQ(ReadAll(*direct.file), "granted");
  EXPECT_EQ(prompts.seen.size(), 1u);
}

} // namespace
