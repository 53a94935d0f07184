// What the trace hides: a table of texts as they were and as traced.

#include "platform_internet/Trace.h"

#include <gtest/gtest.h>

namespace {

using namespace qx::inet::trace;

TEST(TraceRedaction, HeaderLines) {
  struct Case {
    const char* sent;
    const char* traced;
  } cases[] = {
      {"Authorization: Basic YWxpY2U6cHc=\r\n", "Authorization: Basic ***\r\n"},
      {"authorization:Digest username=\"a\", response=\"ff\"\r\n", "authorization: Digest ***\r\n"},
      {"Proxy-Authorization: NTLM TlRMTVNTUAAB\r\n", "Proxy-Authorization: NTLM ***\r\n"},
      {"Authorization: token-without-scheme\r\n", "Authorization: ***\r\n"},
      {"Cookie: a=1; b=2\r\n", "Cookie: ***\r\n"},
      {"Set-Cookie: id=x; Path=/\r\n", "Set-Cookie: ***\r\n"},
      {"X-Authorization-Hint: visible\r\n", "X-Authorization-Hint: visible\r\n"},
      {"Location: http://bob:pw@host/x\r\n", "Location: http://bob:***@host/x\r\n"},
      {"Referer: ftp://u:p@h:21/a?b=c@d\r\n", "Referer: ftp://u:***@h:21/a?b=c@d\r\n"},
      {"X-Data: clientPassword=\"s3\" other\r\n", "X-Data: clientPassword=\"***\" other\r\n"},
      {"GET /?clientPassword=s3&x=1 HTTP/1.1\r\n", "GET /?clientPassword=***&x=1 HTTP/1.1\r\n"},
      {"Host: h\r\n\r\n", "Host: h\r\n\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sent);
    EXPECT_EQ(RedactHeaderLines(c.sent), c.traced);
  }
}

TEST(TraceRedaction, UrlsAndFtpCommands) {
  EXPECT_EQ(RedactUrl("http://user:secret@example.org:8080/p"),
            "http://user:***@example.org:8080/p");
  EXPECT_EQ(RedactUrl("http://user@example.org/p"), "http://user@example.org/p");
  EXPECT_EQ(RedactUrl("http://example.org/a@b"), "http://example.org/a@b");
  EXPECT_EQ(RedactFtpCommand("PASS my secret\r\n"), "PASS ***\r\n");
  EXPECT_EQ(RedactFtpCommand("pass x"), "pass ***");
  EXPECT_EQ(RedactFtpCommand("USER anna\r\n"), "USER anna\r\n");
  EXPECT_EQ(RedactFtpCommand("CWD /pass word\r\n"), "CWD /pass word\r\n");
}

} // namespace
