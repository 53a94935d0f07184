// 401 answers settled through ErrorDlg and the host's prompt handler.

#include "InternetTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace qx::test;

// A protected /secret route that answers with the body "granted"; the test expects its realm to be
// reported as "maps".
Route Protected(const std::string& scheme) {
  Route r;
  r.path = "/secret";
  r.body = "granted";
  r.auth = Route::Auth{scheme, "alice", "wonder land", "maps"};
  return r;
}

// One server and one direct session per test; routes are set in each test.
class Authentication : public testing::Test {
protected:
  TestHttpServer server;
  CInternetSession session{L"qx-test", 1, INTERNET_OPEN_TYPE_DIRECT};
};

// The expected flow: SendRequest returns 401, ErrorDlg asks the ScriptedPrompts handler and
// returns FORCE_RETRY, then a second SendRequest carries an Authorization header of the challenged
// scheme.
TEST_F(Authentication, CredentialsFromTheHandlerAnswerTheChallengeScheme) {
  for (const std::string scheme : {"Basic", "Digest"}) {
    SCOPED_TRACE(scheme);
    server.SetRoutes({Protected(scheme)});
    server.ClearLog();
    ScriptedPrompts prompts;
    prompts.user = "alice";
    prompts.password = "wonder land";
    auto ex = Open(session, server.Url("/secret"));
    ASSERT_TRUE(ex.file->SendRequest());
    ASSERT_EQ(StatusOf(*ex.file), 401u);
    ASSERT_EQ(ex.file->ErrorDlg(nullptr, ERROR_INTERNET_INCORRECT_PASSWORD, 7),
              ERROR_INTERNET_FORCE_RETRY);
    ASSERT_TRUE(ex.file->SendRequest());
    EXPECT_EQ(StatusOf(*ex.file), 200u);
    EXPECT_EQ(ReadAll(*ex.file), "granted");

    // The handler is asked exactly once and is told the scheme, realm, server and that this is not
    // a proxy.
    ASSERT_EQ(prompts.seen.size(), 1u);
    EXPECT_EQ(prompts.seen[0].kind, QXPromptCredentials);
    EXPECT_EQ(prompts.seen[0].scheme, scheme);
    EXPECT_EQ(prompts.seen[0].realm, "maps");
    EXPECT_EQ(prompts.seen[0].server, "127.0.0.1");
    EXPECT_FALSE(prompts.seen[0].isProxy);
    const auto authorization = server.Requests().back().Header("Authorization");
    ASSERT_TRUE(authorization.has_value());
    EXPECT_EQ(authorization->rfind(scheme + " ", 0), 0u);
    // The user name never appears in the file's URL.
    EXPECT_EQ(ex.file->GetFileURL().find(L"alice"), std::wstring::npos);
  }
}

// Credentials are kept per session. After one prompt, a GET and a streamed POST in the same
// session pass without asking again, while a new session still gets 401.
TEST_F(Authentication, LaterRequestsOfTheSessionReuseTheCredentials) {
  for (const std::string scheme : {"Basic", "Digest"}) {
    SCOPED_TRACE(scheme);
    Route r = Protected(scheme);
    r.prefix = true;
    server.SetRoutes({r});
    CInternetSession fresh(L"qx-test", 1, INTERNET_OPEN_TYPE_DIRECT);
    ScriptedPrompts prompts;
    prompts.user = "alice";
    prompts.password = "wonder land";
    {
      auto first = Open(fresh, server.Url("/secret/1"));
      first.file->SendRequest();
      ASSERT_EQ(first.file->ErrorDlg(nullptr), ERROR_INTERNET_FORCE_RETRY);
      first.file->SendRequest();
      ASSERT_EQ(StatusOf(*first.file), 200u);
    }
    auto again = Open(fresh, server.Url("/secret/2"));
    ASSERT_TRUE(again.file->SendRequest());
    EXPECT_EQ(StatusOf(*again.file), 200u);

    const std::string body(50000, 'p');
    auto upload = Open(fresh, server.Url("/secret/3"), L"POST");
    upload.file->SendRequestEx(static_cast<DWORD>(body.size()));
    // 50000 bytes in 2048-byte pieces is 24 full pieces (49152 bytes) and a last piece of 848, so
    // 25 writes.
    for (std::size_t at = 0; at < body.size(); at += 2048)
      upload.file->Write(body.data() + at,
                         static_cast<UINT>(std::min<std::size_t>(2048, body.size() - at)));
    upload.file->EndRequest();
    EXPECT_EQ(StatusOf(*upload.file), 200u);
    // bodyBytes shows the whole streamed body reached the server, not just its headers.
    EXPECT_EQ(server.Requests().back().bodyBytes, body.size());
    EXPECT_EQ(prompts.seen.size(), 1u);

    // Another session knows nothing of them.
    CInternetSession other(L"qx-test", 1, INTERNET_OPEN_TYPE_DIRECT);
    auto stranger = Open(other, server.Url("/secret/4"));
    stranger.file->SendRequest();
    EXPECT_EQ(StatusOf(*stranger.file), 401u);
  }
}

// A rejected password brings 401 again; the next ErrorDlg asks the handler a second time and uses
// the new password.
TEST_F(Authentication, WrongPasswordIsAskedAgain) {
  server.AddRoute(Protected("Digest"));
  ScriptedPrompts prompts;
  prompts.user = "alice";
  prompts.password = "wrong";
  auto ex = Open(session, server.Url("/secret"));
  ex.file->SendRequest();
  ASSERT_EQ(ex.file->ErrorDlg(nullptr), ERROR_INTERNET_FORCE_RETRY);
  ex.file->SendRequest();
  EXPECT_EQ(StatusOf(*ex.file), 401u);
  prompts.password = "wonder land";
  ASSERT_EQ(ex.file->ErrorDlg(nullptr), ERROR_INTERNET_FORCE_RETRY);
  ex.file->SendRequest();
  EXPECT_EQ(StatusOf(*ex.file), 200u);
  EXPECT_EQ(prompts.seen.size(), 2u);
}

// With no handler installed, or with one that declines, ErrorDlg returns ERROR_SUCCESS rather than
// FORCE_RETRY. A declining handler is still asked once.
TEST_F(Authentication, CancelledOrMissingHandlerAnswersZero) {
  server.AddRoute(Protected("Basic"));
  auto ex = Open(session, server.Url("/secret"));
  ex.file->SendRequest();
  EXPECT_EQ(ex.file->ErrorDlg(nullptr), ERROR_SUCCESS); // no handler installed
  ScriptedPrompts prompts;
  prompts.accept = false;
  EXPECT_EQ(ex.file->ErrorDlg(nullptr), ERROR_SUCCESS);
  EXPECT_EQ(prompts.seen.size(), 1u);
}

// 100000 bytes go out as 48 pieces of 2048 (98304 bytes) and one of 1696. After the challenge, the
// whole body is sent again with authorization.
TEST_F(Authentication, StreamedUploadIsSentWholeAgainAfterTheChallenge) {
  Route r = Protected("Digest");
  r.method = "POST";
  server.AddRoute(r);
  ScriptedPrompts prompts;
  prompts.user = "alice";
  prompts.password = "wonder land";
  const std::string body(100000, 'q');
  auto ex = Open(session, server.Url("/secret"), L"POST");
  auto send = [&] {
    ex.file->SendRequestEx(static_cast<DWORD>(body.size()));
    for (std::size_t at = 0; at < body.size(); at += 2048)
      ex.file->Write(body.data() + at,
                     static_cast<UINT>(std::min<std::size_t>(2048, body.size() - at)));
    ex.file->EndRequest();
  };
  send();
  ASSERT_EQ(StatusOf(*ex.file), 401u);
  ASSERT_EQ(ex.file->ErrorDlg(nullptr), ERROR_INTERNET_FORCE_RETRY);
  send();
  EXPECT_EQ(StatusOf(*ex.file), 200u);
  const auto requests = server.Requests();
  // Exactly two requests: the unauthorized one and the authorized retry, with no partial extra.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].bodyBytes, body.size());
  EXPECT_TRUE(requests[1].Header("Authorization").has_value());
}

// A user and password given to GetHttpConnection answer the 401 themselves, with no ErrorDlg and
// no prompt.
TEST_F(Authentication, ConnectionCredentialsAnswerTheFirstChallenge) {
  server.AddRoute(Protected("Basic"));
  std::unique_ptr<CHttpConnection> connection(session.GetHttpConnection(
      L"127.0.0.1", static_cast<INTERNET_PORT>(server.Port()), L"alice", L"wonder land"));
  std::unique_ptr<CHttpFile> file(connection->OpenRequest(L"GET", L"/secret"));
  file->SendRequest();
  EXPECT_EQ(StatusOf(*file), 200u);
  EXPECT_EQ(file->GetFileURL().find(L"alice"), std::wstring::npos);
}

// The protected route answers an authorized request with a 302 to localhost, a different host name
// from 127.0.0.1.
TEST_F(Authentication, CredentialsDoNotFollowARedirectToAnotherHost) {
  Route gate = Protected("Basic");
  gate.status = 302;
  gate.headers = {{"Location", server.Url("/elsewhere", "localhost")}};
  Route elsewhere;
  elsewhere.path = "/elsewhere";
  elsewhere.body = "moved";
  server.SetRoutes({gate, elsewhere});
  ScriptedPrompts prompts;
  prompts.user = "alice";
  prompts.password = "wonder land";
  auto ex = Open(session, server.Url("/secret"));
  ex.file->SendRequest();
  ASSERT_EQ(ex.file->ErrorDlg(nullptr), ERROR_INTERNET_FORCE_RETRY);
  ex.file->SendRequest();
  EXPECT_EQ(ReadAll(*ex.file), "moved");
  const auto requests = server.Requests();
  // The three requests are the 401, the authorized request that gets the 302, and the redirected
  // request without Authorization.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_TRUE(requests[1].Header("Authorization").has_value());
  EXPECT_EQ(requests[2].target, "/elsewhere");
  EXPECT_FALSE(requests[2].Header("Authorization").has_value());
}

// When there was no challenge, ErrorDlg asks nothing and returns ERROR_SUCCESS. An error code it
// does not handle, such as a timeout, comes back unchanged.
TEST_F(Authentication, ErrorDlgWithoutAChallengeAsksNothing) {
  server.AddRoute(Route{});
  ScriptedPrompts prompts;
  auto ex = Open(session, server.Url("/"));
  ex.file->SendRequest();
  EXPECT_EQ(ex.file->ErrorDlg(nullptr), ERROR_SUCCESS);
  EXPECT_TRUE(prompts.seen.empty());
  EXPECT_EQ(ex.file->ErrorDlg(nullptr, ERROR_INTERNET_TIMEOUT), ERROR_INTERNET_TIMEOUT);
}

} // namespace
