// Caller texts that become part of the request line or a header line: a CR,
// LF or NUL in one is refused before anything is sent, where it would
// otherwise add header lines of the caller's text's own.

#include "InternetTestSupport.h"

#include <quorvex/platform/LastError.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <functional>

namespace {

using namespace qx::test;

const wchar_t* const kBreaks[] = {L"x\r\nX-Injected: 1", L"x\nX-Injected: 1", L"x\rX-Injected: 1"};

class RequestText : public testing::Test {
protected:
  void SetUp() override {
    Route any;
    any.prefix = true;
    server.AddRoute(any);
  }
  // Nothing reached the server: no request, not even a connection.
  void ExpectNothingSent() const {
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(server.ConnectionCount(), 0);
  }
  TestHttpServer server;
  CInternetSession session{L"qx-test", 1, INTERNET_OPEN_TYPE_DIRECT};
  ConnectionPtr connection{
      session.GetHttpConnection(L"127.0.0.1", static_cast<INTERNET_PORT>(server.Port()))};
};

TEST_F(RequestText, AgentWithALineBreakIsRefused) {
  for (const wchar_t* agent : kBreaks) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(agent)));
    EXPECT_EQ(ThrownCode([&] { CInternetSession bad(agent, 1, INTERNET_OPEN_TYPE_DIRECT); }),
              DWORD{ERROR_INVALID_PARAMETER});
  }
}

TEST_F(RequestText, VerbObjectReferrerAndAcceptTypeWithALineBreakAreRefused) {
  for (const wchar_t* text : kBreaks) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(text)));
    const std::wstring verb = std::wstring(L"GET") + text;
    const std::wstring object = std::wstring(L"/a") + text;
    const wchar_t* accept[] = {text, nullptr};
    const std::function<CHttpFile*()> opens[] = {
        [&] { return connection->OpenRequest(verb.c_str(), L"/"); },
        [&] { return connection->OpenRequest(L"GET", object.c_str()); },
        [&] { return connection->OpenRequest(L"GET", L"/", text); },
        [&] { return connection->OpenRequest(L"GET", L"/", nullptr, 1, accept); },
    };
    for (const auto& open : opens) {
      FilePtr file;
      EXPECT_EQ(ThrownCode([&] { file.reset(open()); }), DWORD{ERROR_INVALID_PARAMETER});
      EXPECT_FALSE(file);
    }
  }
  ExpectNothingSent();
}

TEST_F(RequestText, HeaderTextWithANulInsideIsRefused) {
  const std::wstring headers(L"X-One: 1\r\nX-Two: 2\0X-Injected: 1\r\n", 34);
  {
    FilePtr file(connection->OpenRequest(L"GET", L"/"));
    EXPECT_FALSE(file->AddRequestHeaders(headers.c_str(), HTTP_ADDREQ_FLAG_ADD,
                                         static_cast<int>(headers.size())));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
    EXPECT_FALSE(file->SendRequest(headers.c_str(), static_cast<DWORD>(headers.size())));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
  }
  ExpectNothingSent();

  // Terminators after the text are no part of it.
  const std::wstring terminated(L"X-One: 1\0\0", 10);
  FilePtr file(connection->OpenRequest(L"GET", L"/"));
  ASSERT_TRUE(file->SendRequest(terminated.c_str(), static_cast<DWORD>(terminated.size())));
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].Header("X-One"), "1");
}

// A user name or password goes into an authorization header, which Digest
// quotes as it is: a line break in one would add a header line.
Route Guarded(const std::string& scheme) {
  Route r;
  r.path = "/secret";
  r.body = "granted";
  r.auth = Route::Auth{scheme, "alice", "wonder land", "maps"};
  return r;
}

std::string Narrow(const wchar_t* text) {
  return std::string(text, text + std::wcslen(text));
}

bool AnyInjected(const TestHttpServer& server) {
  const auto requests = server.Requests();
  return std::any_of(requests.begin(), requests.end(),
                     [](const auto& r) { return r.Header("X-Injected").has_value(); });
}

TEST_F(RequestText, ConnectionCredentialsWithALineBreakAreRefused) {
  for (const std::string scheme : {"Basic", "Digest"}) {
    server.SetRoutes({Guarded(scheme)});
    for (const wchar_t* text : kBreaks) {
      const std::wstring user = std::wstring(L"alice") + text;
      const std::wstring password = std::wstring(L"wonder land") + text;
      const std::pair<const wchar_t*, const wchar_t*> given[] = {{user.c_str(), L"wonder land"},
                                                                 {L"alice", password.c_str()}};
      for (const auto& [name, secret] : given) {
        SCOPED_TRACE(scheme + " " + testing::PrintToString(Narrow(name) + " / " + Narrow(secret)));
        ConnectionPtr guarded;
        EXPECT_EQ(ThrownCode([&] {
                    guarded.reset(session.GetHttpConnection(
                        L"127.0.0.1", static_cast<INTERNET_PORT>(server.Port()), name, secret));
                  }),
                  DWORD{ERROR_INVALID_PARAMETER});
        if (!guarded) continue;
        // Taken: what it sends shows the harm.
        FilePtr file(guarded->OpenRequest(L"GET", L"/secret"));
        file->SendRequest();
      }
    }
    EXPECT_FALSE(AnyInjected(server));
  }
  ExpectNothingSent();
}

TEST_F(RequestText, PromptAnswersWithALineBreakAreRefused) {
  for (const std::string scheme : {"Basic", "Digest"}) {
    server.SetRoutes({Guarded(scheme)});
    for (const wchar_t* text : kBreaks) {
      const std::pair<std::string, std::string> answers[] = {
          {"alice" + Narrow(text), "wonder land"}, {"alice", "wonder land" + Narrow(text)}};
      for (const auto& [name, secret] : answers) {
        SCOPED_TRACE(scheme + " " + testing::PrintToString(name + " / " + secret));
        server.ClearLog();
        ScriptedPrompts prompts;
        prompts.user = name;
        prompts.password = secret;
        FilePtr file(connection->OpenRequest(L"GET", L"/secret"));
        ASSERT_TRUE(file->SendRequest());
        ASSERT_EQ(StatusOf(*file), 401u);
        const DWORD answer = file->ErrorDlg(nullptr, ERROR_INTERNET_INCORRECT_PASSWORD, 7);
        EXPECT_EQ(answer, DWORD{ERROR_INVALID_PARAMETER});
        if (answer == ERROR_INTERNET_FORCE_RETRY) file->SendRequest();
        EXPECT_EQ(server.Requests().size(), 1u);
        EXPECT_FALSE(AnyInjected(server));
      }
    }
  }
  // The session kept none of them: a right answer is asked for anew.
  server.ClearLog();
  ScriptedPrompts prompts;
  prompts.user = "alice";
  prompts.password = "wonder land";
  FilePtr file(connection->OpenRequest(L"GET", L"/secret"));
  ASSERT_TRUE(file->SendRequest());
  ASSERT_EQ(file->ErrorDlg(nullptr, ERROR_INTERNET_INCORRECT_PASSWORD, 7),
            DWORD{ERROR_INTERNET_FORCE_RETRY});
  ASSERT_TRUE(file->SendRequest());
  EXPECT_EQ(StatusOf(*file), 200u);
  EXPECT_EQ(prompts.seen.size(), 1u);
}

TEST_F(RequestText, ProxyCredentialsWithALineBreakAreRefused) {
  const std::string proxy =
      "ann:pass%0D%0AX-Injected:%201@127.0.0.1:" + std::to_string(server.Port());
  const std::wstring wideProxy(proxy.begin(), proxy.end());
  EXPECT_EQ(ThrownCode([&] {
              CInternetSession bad(L"qx-test", 1, INTERNET_OPEN_TYPE_PROXY, wideProxy.c_str());
            }),
            DWORD{ERROR_INVALID_PARAMETER});
  INTERNET_PROXY_INFO info{INTERNET_OPEN_TYPE_PROXY, proxy.c_str(), nullptr};
  EXPECT_FALSE(session.SetOption(INTERNET_OPTION_PROXY, &info, sizeof info));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
  // The session still goes directly.
  FilePtr file(connection->OpenRequest(L"GET", L"/"));
  ASSERT_TRUE(file->SendRequest());
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].target, "/");
}

TEST_F(RequestText, LineBreaksOfHeaderTextSeparateItsLines) {
  FilePtr file(connection->OpenRequest(L"GET", L"/"));
  ASSERT_TRUE(file->SendRequest(L"X-One: 1\r\nX-Two: 2\nX-Three: 3\r\n"));
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Header("X-One"), "1");
  EXPECT_EQ(requests[0].Header("X-Two"), "2");
  EXPECT_EQ(requests[0].Header("X-Three"), "3");
}

} // namespace
