// Requests through the real stack: library, libcurl, loopback, test server.

#include "InternetTestSupport.h"
#include "Sha256Hex.h"

#include <quorvex/platform/LastError.h>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using namespace qx::test;

// Gives each test its own server and a direct session, whose agent string "qx-test-agent" is what
// the server should see as User-Agent. The session is declared after the server, so it is
// destroyed first.
class HttpExchange : public testing::Test {
protected:
  TestHttpServer server;
  CInternetSession session{L"qx-test-agent", 1, INTERNET_OPEN_TYPE_DIRECT};
};

TEST_F(HttpExchange, GetGivesStatusHeadersAndBody) {
  Route r;
  r.path = "/doc";
  r.headers = {{"Content-Type", "text/xml; charset=utf-8"}, {"X-Tag", "one"}, {"X-Tag", "two"}};
  r.body = "<a>b</a>";
  server.AddRoute(r);

  // The query string must reach the server unchanged as part of the request target, and GetFileURL
  // must return it too.
  auto ex = Open(session, server.Url("/doc?x=1"));
  // Several headers go in one call as CRLF-ended lines. Each one must arrive separately.
  ASSERT_TRUE(ex.file->AddRequestHeaders(L"X-Client: yes\r\nX-Other: 2\r\n"));
  ASSERT_TRUE(ex.file->SendRequest());
  DWORD status = 0;
  ASSERT_TRUE(ex.file->QueryInfoStatusCode(status));
  EXPECT_EQ(status, 200u);
  std::wstring value;
  ASSERT_TRUE(ex.file->QueryInfo(HTTP_QUERY_CONTENT_TYPE, value));
  EXPECT_EQ(value, L"text/xml; charset=utf-8");
  ASSERT_TRUE(ex.file->QueryInfo(HTTP_QUERY_STATUS_TEXT, value));
  EXPECT_EQ(value, L"OK");
  EXPECT_EQ(ReadAll(*ex.file), "<a>b</a>");
  // Once the body has been read, a further Read returns 0 rather than failing. The status variable
  // only serves as a one-byte buffer here.
  EXPECT_EQ(ex.file->Read(&status, 1), 0u);
  EXPECT_EQ(ex.file->GetFileURL(), server.WUrl("/doc?x=1"));

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/doc?x=1");
  EXPECT_EQ(requests[0].Header("User-Agent"), "qx-test-agent");
  EXPECT_EQ(requests[0].Header("X-Client"), "yes");
  EXPECT_EQ(requests[0].Header("X-Other"), "2");
}

TEST_F(HttpExchange, AddIfNewKeepsTheFirstValueAndRejectsBadLines) {
  server.AddRoute(Route{});
  auto ex = Open(session, server.Url("/"));
  // ADD_IF_NEW accepts the first X-A, then refuses the second with
  // ERROR_HTTP_HEADER_ALREADY_EXISTS, so exactly one X-A with value 1 is sent.
  ASSERT_TRUE(ex.file->AddRequestHeaders(L"X-A: 1", HTTP_ADDREQ_FLAG_ADD_IF_NEW));
  EXPECT_FALSE(ex.file->AddRequestHeaders(L"X-A: 2", HTTP_ADDREQ_FLAG_ADD_IF_NEW));
  EXPECT_EQ(GetLastError(), ERROR_HTTP_HEADER_ALREADY_EXISTS);
  // A line without a colon is not a header and is refused with ERROR_HTTP_INVALID_HEADER.
  EXPECT_FALSE(ex.file->AddRequestHeaders(L"no colon here", HTTP_ADDREQ_FLAG_ADD_IF_NEW));
  EXPECT_EQ(GetLastError(), ERROR_HTTP_INVALID_HEADER);
  ASSERT_TRUE(ex.file->AddRequestHeaders(L"X-B: 1", HTTP_ADDREQ_FLAG_ADD));
  // REPLACE overwrites the value added just before, so the server sees X-B: 3 and not 1.
  ASSERT_TRUE(ex.file->AddRequestHeaders(L"X-B: 3", HTTP_ADDREQ_FLAG_REPLACE));
  // Return values are not checked here: only what the server received matters.
  ex.file->SendRequest();
  ReadAll(*ex.file);
  const auto request = server.Requests().at(0);
  int count = 0;
  for (const auto& [name, value] : request.headers)
    if (name == "X-A") ++count;
  EXPECT_EQ(count, 1);
  EXPECT_EQ(request.Header("X-A"), "1");
  EXPECT_EQ(request.Header("X-B"), "3");
}

TEST_F(HttpExchange, QueryInfoIntoBuffersReportsSizesAndIndexes) {
  Route r;
  r.headers = {{"Set-Cookie", "a=1"}, {"Set-Cookie", "b=2"}, {"Content-Length", "5"}};
  r.body = "hello";
  server.AddRoute(r);
  auto ex = Open(session, server.Url("/"));
  ex.file->SendRequest();

  // The buffer holds 2 wchar_t. "a=1" plus its terminator needs 4, so the call fails and reports
  // the needed size in bytes, including the terminator.
  wchar_t small[2];
  DWORD length = sizeof small;
  EXPECT_FALSE(ex.file->QueryInfo(HTTP_QUERY_SET_COOKIE, small, &length));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(length, 4 * sizeof(wchar_t));

  wchar_t text[64];
  // The index starts at 0, and each successful call advances it. The first call gives a=1 and the
  // second b=2; the third finds no more and fails with ERROR_HTTP_HEADER_NOT_FOUND.
  DWORD index = 0;
  length = sizeof text;
  ASSERT_TRUE(ex.file->QueryInfo(HTTP_QUERY_SET_COOKIE, text, &length, &index));
  EXPECT_STREQ(text, L"a=1");
  // On success the length counts characters without the terminator: 3 for "a=1", in bytes.
  EXPECT_EQ(length, 3 * sizeof(wchar_t));
  length = sizeof text;
  ASSERT_TRUE(ex.file->QueryInfo(HTTP_QUERY_SET_COOKIE, text, &length, &index));
  EXPECT_STREQ(text, L"b=2");
  length = sizeof text;
  EXPECT_FALSE(ex.file->QueryInfo(HTTP_QUERY_SET_COOKIE, text, &length, &index));
  EXPECT_EQ(GetLastError(), ERROR_HTTP_HEADER_NOT_FOUND);

  DWORD number = 0;
  length = sizeof number;
  // With FLAG_NUMBER the value comes back as a DWORD, not as text.
  ASSERT_TRUE(
      ex.file->QueryInfo(HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &number, &length));
  EXPECT_EQ(number, 5u);
  length = sizeof number;
  ASSERT_TRUE(
      ex.file->QueryInfo(HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &number, &length));
  EXPECT_EQ(number, 200u);

  char narrow[4];
  length = sizeof narrow;
  // The ANSI call follows the same size rules in bytes. Four bytes cannot hold the test server's
  // Content-Type, so it asks for sizeof("text/plain") = 11, terminator included, and returns 10 on
  // success.
  EXPECT_FALSE(HttpQueryInfoA(ex.file.get(), HTTP_QUERY_CONTENT_TYPE, narrow, &length, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(length, sizeof("text/plain"));
  char wide[64];
  length = sizeof wide;
  ASSERT_TRUE(HttpQueryInfoA(ex.file.get(), HTTP_QUERY_CONTENT_TYPE, wide, &length, nullptr));
  EXPECT_STREQ(wide, "text/plain");
  EXPECT_EQ(length, std::strlen("text/plain"));
  // For HTTP_QUERY_CUSTOM, the buffer carries the header name in and its value out. A lower-case
  // name still finds Content-Length.
  std::strcpy(wide, "content-length");
  length = sizeof wide;
  ASSERT_TRUE(HttpQueryInfoA(ex.file.get(), HTTP_QUERY_CUSTOM, wide, &length, nullptr));
  EXPECT_STREQ(wide, "5");

  std::wstring head;
  // The raw head starts with the status line and ends with the empty line, CRLF throughout.
  ASSERT_TRUE(ex.file->QueryInfo(HTTP_QUERY_RAW_HEADERS_CRLF, head));
  EXPECT_EQ(head.rfind(L"HTTP/1.1 200 OK\r\n", 0), 0u);
  EXPECT_NE(head.find(L"\r\nSet-Cookie: b=2\r\n"), std::wstring::npos);
  EXPECT_EQ(head.substr(head.size() - 4), L"\r\n\r\n");
}

TEST_F(HttpExchange, StatusCodesOtherThan200AreResponsesNotFailures) {
  // SendRequest succeeds for any status the server answers with. The code and body are simply
  // reported to the caller.
  for (const int code : {201, 204, 301, 404, 500}) {
    SCOPED_TRACE(code);
    Route r;
    r.path = "/s" + std::to_string(code);
    r.status = code;
    // A 204 carries no body, so an empty one is expected.
    r.body = code == 204 ? "" : "x";
    server.AddRoute(r);
    auto ex = Open(session, server.Url(r.path));
    ASSERT_TRUE(ex.file->SendRequest());
    DWORD status = 0;
    ASSERT_TRUE(ex.file->QueryInfoStatusCode(status));
    EXPECT_EQ(status, static_cast<DWORD>(code));
    EXPECT_EQ(ReadAll(*ex.file), r.body);
  }
}

TEST_F(HttpExchange, InterimAnswersAreSkipped) {
  Route r;
  // The server sends 100 and 102 first. Only the final 200 and its body may reach the caller.
  r.interim = {100, 102};
  r.body = "final";
  server.AddRoute(r);
  auto ex = Open(session, server.Url("/"));
  ex.file->SendRequest();
  DWORD status = 0;
  ex.file->QueryInfoStatusCode(status);
  EXPECT_EQ(status, 200u);
  EXPECT_EQ(ReadAll(*ex.file), "final");
}

TEST_F(HttpExchange, OneSessionKeepsOneConnectionForAHundredExchanges) {
  Route r;
  r.headers = {{"Content-Type", "text/xml"}};
  r.body = "<ok/>";
  server.AddRoute(r);
  for (int i = 0; i < 100; ++i) {
    auto ex = Open(session, server.Url("/?n=" + std::to_string(i)));
    ex.file->SendRequest();
    ASSERT_EQ(ReadAll(*ex.file), "<ok/>");
  }
  EXPECT_EQ(server.Requests().size(), 100u);
  // All 100 requests of one session travel over one kept-alive connection.
  EXPECT_EQ(server.ConnectionCount(), 1);
}

// A closed request's handles serve the session's next ones: nothing of the
// earlier request may travel with a later one, and requests open side by
// side each have their own.
TEST_F(HttpExchange, LaterRequestsCarryNothingOfEarlierOnes) {
  Route r;
  r.headers = {{"Content-Type", "text/xml"}};
  r.body = "<ok/>";
  server.AddRoute(r);
  {
    // This POST sets a header, a Content-Type and a body. The requests after it must carry none of
    // these.
    auto post = Open(session, server.Url("/?first"), L"POST");
    char body[] = "<request/>";
    ASSERT_TRUE(post.file->SendRequest(L"X-Client: first\r\nContent-Type: text/xml\r\n",
                                       static_cast<DWORD>(-1), body, sizeof body - 1));
    ASSERT_EQ(ReadAll(*post.file), "<ok/>");
  }
  auto a = Open(session, server.Url("/?a"));
  auto b = Open(session, server.Url("/?b"));
  ASSERT_TRUE(a.file->SendRequest());
  ASSERT_TRUE(b.file->SendRequest());
  // Both requests are open at once and are read in the opposite order, so each must have its own
  // connection and response state.
  EXPECT_EQ(ReadAll(*b.file), "<ok/>");
  EXPECT_EQ(ReadAll(*a.file), "<ok/>");
  a.file->Close();
  b.file->Close();
  // This request opens after both closed, so it runs on handles freed by earlier requests.
  auto c = Open(session, server.Url("/?c"));
  ASSERT_TRUE(c.file->SendRequest());
  EXPECT_EQ(ReadAll(*c.file), "<ok/>");

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].Header("X-Client"), "first");
  for (std::size_t i = 1; i < requests.size(); ++i) {
    SCOPED_TRACE(requests[i].target);
    EXPECT_EQ(requests[i].method, "GET");
    EXPECT_EQ(requests[i].bodyBytes, 0u);
    EXPECT_FALSE(requests[i].Header("X-Client"));
    EXPECT_FALSE(requests[i].Header("Content-Type"));
    EXPECT_EQ(requests[i].Header("User-Agent"), "qx-test-agent");
  }
}

TEST_F(HttpExchange, LargeBodyIsPulledInBlocks) {
  // This is 48 MiB, or 50331648 bytes. Each body byte equals its offset modulo 251, which the loop
  // checks.
  constexpr std::uint64_t kSize = 48ull << 20;
  Route r;
  r.bodySize = kSize;
  server.AddRoute(r);
  auto ex = Open(session, server.Url("/"));
  ex.file->SendRequest();
  std::vector<unsigned char> block(2048);
  std::uint64_t total = 0;
  bool intact = true;
  // Read returns 0 only at the end of the body, which ends the loop.
  while (const UINT n = ex.file->Read(block.data(), static_cast<UINT>(block.size()))) {
    // The check stops at the first wrong byte, so intact stays false.
    for (UINT i = 0; i < n && intact; ++i)
      intact = block[i] == (total + i) % 251;
    total += n;
  }
  EXPECT_EQ(total, kSize);
  EXPECT_TRUE(intact);
}

// Describes how the server cuts a 5000-byte body: with or without chunked encoding, the piece
// size, and the pause between pieces.
struct PiecesCase {
  const char* name;
  bool chunked;
  std::uint64_t pieceSize;
  int pauseMs;
};

// However the server's pieces fall, a read returns fewer bytes than asked
// only where the body ends.
TEST_F(HttpExchange, ReadFillsEachBlockUntilTheBodyEnds) {
  const PiecesCase cases[] = {
      {"small pieces with a length", false, 100, 5},
      {"small chunks", true, 100, 5},
      {"pieces across block borders", true, 700, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Route r;
    r.path = "/pieces";
    r.bodySize = 5000;
    r.chunked = c.chunked;
    r.chunkSize = c.pieceSize;
    r.delayBetweenChunksMs = c.pauseMs;
    // SetRoutes replaces the previous case's route on the same path.
    server.SetRoutes({r});
    auto ex = Open(session, server.Url("/pieces"));
    ASSERT_TRUE(ex.file->SendRequest());
    std::vector<unsigned char> block(2048);
    std::vector<UINT> sizes;
    std::uint64_t total = 0;
    bool intact = true;
    while (const UINT n = ex.file->Read(block.data(), static_cast<UINT>(block.size()))) {
      for (UINT i = 0; i < n && intact; ++i)
        intact = block[i] == (total + i) % 251;
      total += n;
      sizes.push_back(n);
    }
    // 5000 = 2048 + 2048 + 904. Each read waits until the block is full, even when pieces of 100
    // or 700 bytes arrive with pauses, and returns less only at the end.
    EXPECT_EQ(sizes, (std::vector<UINT>{2048, 2048, 904}));
    EXPECT_TRUE(intact);
  }
}

TEST_F(HttpExchange, ReadHandsOverWhatCameBeforeABrokenConnection) {
  Route r;
  r.bodySize = 5000;
  r.chunkSize = 100;
  r.delayBetweenChunksMs = 2;
  // The server cuts the connection after 3000 of the 5000 body bytes.
  r.dropAfterBytes = 3000;
  server.AddRoute(r);
  auto ex = Open(session, server.Url("/"));
  ASSERT_TRUE(ex.file->SendRequest());
  std::vector<char> block(2048);
  EXPECT_EQ(ex.file->Read(block.data(), 2048), 2048u);
  // The second read returns the 952 bytes that remain before the cut (3000 − 2048) instead of
  // failing. Only the next read throws.
  EXPECT_EQ(ex.file->Read(block.data(), 2048), 952u);
  EXPECT_EQ(ThrownCode([&] { ex.file->Read(block.data(), 2048); }),
            ERROR_INTERNET_CONNECTION_ABORTED);
}

TEST_F(HttpExchange, StreamedUploadArrivesWhole) {
  Route sink;
  sink.path = "/upload";
  server.AddRoute(sink);
  // This is 24 MiB, an exact multiple of 2048, so every Write hands over a full block.
  constexpr std::size_t kSize = 24u << 20;
  std::string expected;
  expected.reserve(kSize);
  for (std::size_t i = 0; i < kSize; ++i)
    expected += static_cast<char>((i * 7 + 3) & 0xFF);

  auto ex = Open(session, server.Url("/upload"), L"POST");
  // The total length is given up front, then the body is written in blocks and ended with
  // EndRequest before the response is read.
  ASSERT_TRUE(ex.file->SendRequestEx(static_cast<DWORD>(kSize)));
  for (std::size_t at = 0; at < kSize; at += 2048)
    ex.file->Write(expected.data() + at,
                   static_cast<UINT>(std::min<std::size_t>(2048, kSize - at)));
  ASSERT_TRUE(ex.file->EndRequest());
  DWORD status = 0;
  ex.file->QueryInfoStatusCode(status);
  EXPECT_EQ(status, 200u);
  ReadAll(*ex.file);

  const auto request = server.Requests().at(0);
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.bodyBytes, kSize);
  // The server hashes what it received, so comparing SHA-256 hex strings checks every byte without
  // keeping a copy.
  EXPECT_EQ(request.bodySha256, Sha256Hex(expected));
  // Streaming must not add an Expect or a Content-Type header of its own.
  EXPECT_FALSE(request.Header("Expect").has_value());
  EXPECT_FALSE(request.Header("Content-Type").has_value());
}

TEST_F(HttpExchange, OptionalDataIsTheBodyOfSendRequest) {
  server.AddRoute(Route{});
  auto ex = Open(session, server.Url("/"), L"POST");
  char body[] = "<request/>";
  // A header length of (DWORD)-1 lets the length be taken from the NUL-terminated string. The body
  // length drops the array's terminator, so exactly "<request/>" is sent.
  ASSERT_TRUE(ex.file->SendRequest(L"Content-Type: text/xml\r\n", static_cast<DWORD>(-1), body,
                                   sizeof body - 1));
  ReadAll(*ex.file);
  const auto request = server.Requests().at(0);
  EXPECT_EQ(request.bodyStart, "<request/>");
  EXPECT_EQ(request.Header("Content-Type"), "text/xml");
}

TEST_F(HttpExchange, RedirectsAreFollowed) {
  Route moved;
  moved.path = "/old";
  moved.status = 302;
  moved.headers = {{"Location", "/new"}};
  Route target;
  target.path = "/new";
  target.body = "here";
  server.SetRoutes({moved, target});
  auto ex = Open(session, server.Url("/old"));
  ex.file->SendRequest();
  DWORD status = 0;
  ex.file->QueryInfoStatusCode(status);
  EXPECT_EQ(status, 200u);
  EXPECT_EQ(ReadAll(*ex.file), "here");

  // With NO_AUTO_REDIRECT the caller gets the 302 itself.
  auto noFollow = Open(session, server.Url("/old"), L"GET", INTERNET_FLAG_NO_AUTO_REDIRECT);
  noFollow.file->SendRequest();
  noFollow.file->QueryInfoStatusCode(status);
  EXPECT_EQ(status, 302u);
}

TEST_F(HttpExchange, EndlessRedirectsFail) {
  Route loop;
  loop.path = "/loop";
  loop.status = 302;
  // The route points at itself, so following it never ends. SendRequest gives up with
  // ERROR_HTTP_REDIRECT_FAILED.
  loop.headers = {{"Location", "/loop"}};
  server.AddRoute(loop);
  auto ex = Open(session, server.Url("/loop"));
  EXPECT_EQ(ThrownCode([&] { ex.file->SendRequest(); }), ERROR_HTTP_REDIRECT_FAILED);
}

struct BrokenCase {
  const char* name;
  Route route;
  bool duringBody;
  DWORD error;
};

TEST_F(HttpExchange, BrokenConnectionsMapToInternetCodes) {
  Route closed;
  closed.path = "/closed";
  closed.drop = "before_headers";
  // The reset route copies the closed one, drop included, and adds a reset, so the two differ only
  // in how the connection ends.
  Route reset = closed;
  reset.path = "/reset";
  reset.reset = true;
  Route cut;
  cut.path = "/cut";
  cut.bodySize = 100000;
  cut.dropAfterBytes = 50000;
  const BrokenCase cases[] = {
      {"closed before the answer", closed, false, ERROR_INTERNET_CONNECTION_ABORTED},
      {"reset before the answer", reset, false, ERROR_INTERNET_CONNECTION_RESET},
      {"closed inside the body", cut, true, ERROR_INTERNET_CONNECTION_ABORTED},
  };
  // All three routes are in place before any request is made.
  for (const auto& c : cases)
    server.AddRoute(c.route);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto ex = Open(session, server.Url(c.route.path));
    // A cut inside the body lets SendRequest succeed, and the error only surfaces while reading.
    if (c.duringBody) {
      ASSERT_TRUE(ex.file->SendRequest());
      EXPECT_EQ(ThrownCode([&] { ReadAll(*ex.file); }), c.error);
    } else {
      EXPECT_EQ(ThrownCode([&] { ex.file->SendRequest(); }), c.error);
    }
    // The thrown code is also left as the thread's last error.
    EXPECT_EQ(GetLastError(), c.error);
  }
}

TEST_F(HttpExchange, RefusedConnectionIsCannotConnect) {
  // No test server listens on this port, so the connect is refused and reported as
  // ERROR_INTERNET_CANNOT_CONNECT.
  const int port = FreePort();
  auto ex = Open(session, "http://127.0.0.1:" + std::to_string(port) + "/");
  EXPECT_EQ(ThrownCode([&] { ex.file->SendRequest(); }), ERROR_INTERNET_CANNOT_CONNECT);
}

} // namespace

namespace {

using namespace qx::test;

TEST(HttpFileLifetime, ClosedRequestRefusesWorkAndMayOutliveItsSession) {
  TestHttpServer server;
  Route r;
  r.body = "x";
  server.AddRoute(r);
  auto session = std::make_unique<CInternetSession>(L"qx-test", 1, INTERNET_OPEN_TYPE_DIRECT);
  auto ex = Open(*session, server.Url("/"));
  ASSERT_TRUE(ex.file->SendRequest());
  // The session is destroyed while its request is still open. The request keeps working without
  // it.
  session.reset(); // closed out of order: the request still works
  EXPECT_EQ(ReadAll(*ex.file), "x");
  ex.file->Close();
  char byte;
  // After Close, Read throws ERROR_INVALID_HANDLE. QueryInfoStatusCode returns false and sets the
  // same code as the last error.
  EXPECT_EQ(ThrownCode([&] { ex.file->Read(&byte, 1); }), ERROR_INVALID_HANDLE);
  DWORD status = 0;
  EXPECT_FALSE(ex.file->QueryInfoStatusCode(status));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

} // namespace
