#include <quorvex/platform/Internet.h>
#include <quorvex/platform/LastError.h>

#include <gtest/gtest.h>

namespace {

struct ParseCase {
  const wchar_t* url;
  DWORD service;
  const wchar_t* server;
  const wchar_t* object;
  INTERNET_PORT port;
};

const ParseCase kParsed[] = {
    {L"http://example.com/path?q=1&r=2", AFX_INET_SERVICE_HTTP, L"example.com", L"/path?q=1&r=2",
     80},
    {L"https://example.com", AFX_INET_SERVICE_HTTPS, L"example.com", L"/", 443},
    {L"HTTPS://Example.com:8443/wms?", AFX_INET_SERVICE_HTTPS, L"Example.com", L"/wms?", 8443},
    {L"http://example.com:8080/a b/c", AFX_INET_SERVICE_HTTP, L"example.com", L"/a b/c", 8080},
    {L"ftp://ftp.example.com/pub/file.txt", AFX_INET_SERVICE_FTP, L"ftp.example.com",
     L"/pub/file.txt", 21},
    {L"gopher://g.example.com/", AFX_INET_SERVICE_GOPHER, L"g.example.com", L"/", 70},
    {L"http://user:secret@example.com/p", AFX_INET_SERVICE_HTTP, L"example.com", L"/p", 80},
    {L"http://example.com/p#part", AFX_INET_SERVICE_HTTP, L"example.com", L"/p#part", 80},
    {L"http://example.com/a/../b", AFX_INET_SERVICE_HTTP, L"example.com", L"/a/../b", 80},
    {L"http://127.0.0.1:81/x", AFX_INET_SERVICE_HTTP, L"127.0.0.1", L"/x", 81},
    {L"  http://example.com/trimmed  ", AFX_INET_SERVICE_HTTP, L"example.com", L"/trimmed", 80},
};

TEST(AfxParseURL, SplitsUrlsIntoServiceServerObjectAndPort) {
  for (const auto& c : kParsed) {
    SCOPED_TRACE(testing::Message() << c.url);
    DWORD service = 0;
    std::wstring server, object;
    INTERNET_PORT port = 0;
    ASSERT_TRUE(AfxParseURL(c.url, service, server, object, port));
    EXPECT_EQ(service, c.service);
    EXPECT_EQ(server, c.server);
    EXPECT_EQ(object, c.object);
    EXPECT_EQ(port, c.port);
  }
}

struct FailCase {
  const wchar_t* url;
  DWORD error;
};

const FailCase kFailing[] = {
    {nullptr, ERROR_INTERNET_INVALID_URL},
    {L"", ERROR_INTERNET_INVALID_URL},
    {L"example.com/path", ERROR_INTERNET_INVALID_URL},
    {L"http://", ERROR_INTERNET_INVALID_URL},
    {L"http://example.com:99999/", ERROR_INTERNET_INVALID_URL},
    {L"http://exa mple.com/", ERROR_INTERNET_INVALID_URL},
    {L"foo://example.com/", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
    {L"://example.com/", ERROR_INTERNET_INVALID_URL},
};

TEST(AfxParseURL, RejectsWhatItCannotParse) {
  for (const auto& c : kFailing) {
    SCOPED_TRACE(testing::Message() << (c.url ? c.url : L"(null)"));
    // Outputs still holding an earlier URL's parts must be emptied.
    DWORD service = AFX_INET_SERVICE_HTTP;
    std::wstring server = L"earlier.example.com", object = L"/earlier";
    INTERNET_PORT port = 8080;
    SetLastError(0);
    EXPECT_FALSE(AfxParseURL(c.url, service, server, object, port));
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(service, AFX_INET_SERVICE_UNK);
    EXPECT_EQ(server, L"");
    EXPECT_EQ(object, L"");
    EXPECT_EQ(port, 0);
  }
}

} // namespace
