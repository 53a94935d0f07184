// Caller texts that become part of the request line or a header line: a CR,
// LF or NUL in one is refused before anything is sent, where it would
// otherwise add header lines of the caller's text's own.

#include "InternetTestSupport.h"

#include <quorvex/platform/LastError.h>

#include <gtest/gtest.h>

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
