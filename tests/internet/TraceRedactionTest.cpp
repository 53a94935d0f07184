// What the trace and every shown URL hide: tables of texts as they were and
// as shown.

#include "platform_internet/SecretMask.h"

#include <quorvex/platform/SecretNames.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace qx::inet::secret;

struct Case {
  const char* given;
  const char* shown;
};

TEST(TraceRedaction, HeaderLines) {
  const Case cases[] = {
      {"Authorization: Basic YWxpY2U6cHc=\r\n", "Authorization: Basic ***\r\n"},
      {"authorization:Digest username=\"a\", response=\"ff\"\r\n", "authorization: Digest ***\r\n"},
      {"Proxy-Authorization: NTLM TlRMTVNTUAAB\r\n", "Proxy-Authorization: NTLM ***\r\n"},
      {"Authorization: token-without-scheme\r\n", "Authorization: ***\r\n"},
      // Only a known scheme stays: a first word of the credential does not.
      {"Authorization: first-half second-half\r\n", "Authorization: ***\r\n"},
      {"Cookie: a=1; b=2\r\n", "Cookie: ***\r\n"},
      {"Set-Cookie: id=x; Path=/\r\n", "Set-Cookie: ***\r\n"},
      // Caller headers named for keys, tokens, secrets, logins and sessions.
      {"X-Api-Key: k-123\r\n", "X-Api-Key: ***\r\n"},
      {"X-Auth-Token: Bearer t-456\r\n", "X-Auth-Token: Bearer ***\r\n"},
      {"x-client-secret: s 7 8\r\n", "x-client-secret: ***\r\n"},
      {"X-Session-Id: abc\r\n", "X-Session-Id: ***\r\n"},
      {"X-Authorization-Hint: two words\r\n", "X-Authorization-Hint: ***\r\n"},
      {"Ocp-Apim-Subscription-Key: 99\n", "Ocp-Apim-Subscription-Key: ***\n"},
      {"X-Password:\r\n", "X-Password: ***\r\n"},
      // Challenges say what the server asks for: they stay.
      {"WWW-Authenticate: Basic realm=\"maps\"\r\n", "WWW-Authenticate: Basic realm=\"maps\"\r\n"},
      {"Proxy-Authenticate: Digest realm=\"p\"\r\n", "Proxy-Authenticate: Digest realm=\"p\"\r\n"},
      {"WWW-Authenticate: Negotiate\r\n", "WWW-Authenticate: Negotiate\r\n"},
      // ... but the tokens of Negotiate and NTLM rounds are the login's, both
      // ways.
      {"WWW-Authenticate: Negotiate oYG3MIG0oAMKAQChCwYJ\r\n",
       "WWW-Authenticate: Negotiate ***\r\n"},
      {"Proxy-Authenticate: NTLM TlRMTVNTUAACAAAA\r\n", "Proxy-Authenticate: NTLM ***\r\n"},
      {"Authorization: Negotiate YIICdwYGKwYBBQUC\r\n", "Authorization: Negotiate ***\r\n"},
      {"Proxy-Authorization: Negotiate YIICdwYG\r\n", "Proxy-Authorization: Negotiate ***\r\n"},
      {"X-Keyboard-Layout: fr\r\n", "X-Keyboard-Layout: ***\r\n"},
      {"Content-Type: text/xml\r\n", "Content-Type: text/xml\r\n"},
      // Folded lines of a hidden header are hidden; those of others stay.
      {"Set-Cookie: a=1;\r\n  b=folded-secret\r\n\tc=more\r\nVary: x\r\n",
       "Set-Cookie: ***\r\n  ***\r\n\t***\r\nVary: x\r\n"},
      {"X-Note: one\r\n two\r\n", "X-Note: one\r\n two\r\n"},
      {"X-Api-Key: a\r\n b\r\nX-Note: c\r\n d\r\n",
       "X-Api-Key: ***\r\n ***\r\nX-Note: c\r\n d\r\n"},
      // URLs and queries inside lines.
      {"Location: http://bob:pw@host/x\r\n", "Location: http://bob:***@host/x\r\n"},
      {"Referer: ftp://u:p@h:21/a?b=c@d\r\n", "Referer: ftp://u:***@h:21/a?b=c@d\r\n"},
      {"Location: /cb#access_token=t1&type=bearer\r\n",
       "Location: /cb#access_token=***&type=bearer\r\n"},
      {"X-Data: clientPassword=\"s3\" other\r\n", "X-Data: clientPassword=\"***\" other\r\n"},
      {"GET /?clientPassword=s3&x=1 HTTP/1.1\r\n", "GET /?clientPassword=***&x=1 HTTP/1.1\r\n"},
      {"GET /ols?emx=authenticate&user=ann&password=s3cret HTTP/1.1\r\nHost: h\r\n\r\n",
       "GET /ols?emx=authenticate&user=ann&password=*** HTTP/1.1\r\nHost: h\r\n\r\n"},
      // A request line is no header, whatever its path holds.
      {"GET /auth/key:x HTTP/1.1\r\n", "GET /auth/key:x HTTP/1.1\r\n"},
      {"Host: h\r\n\r\n", "Host: h\r\n\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    EXPECT_EQ(MaskHeaderLines(c.given), c.shown);
  }
}

TEST(TraceRedaction, Urls) {
  const Case cases[] = {
      {"http://user:secret@example.org:8080/p", "http://user:***@example.org:8080/p"},
      {"http://user@example.org/p", "http://user@example.org/p"},
      {"http://example.org/a@b", "http://example.org/a@b"},
      {"/ols?emx=authenticate&user=ann&password=s3cret",
       "/ols?emx=authenticate&user=ann&password=***"},
      {"/m?PASSWD=a&Pwd=b&TOKEN=c&Access_Token=d",
       "/m?PASSWD=***&Pwd=***&TOKEN=***&Access_Token=***"},
      {"/m?apikey=a&api_key=b&key=c&secret=d&signature=e&x=f",
       "/m?apikey=***&api_key=***&key=***&secret=***&signature=***&x=f"},
      {"/m?a=1;key=k2&b=2", "/m?a=1;key=***&b=2"},
      // Names are decoded as the server reads them.
      {"/m?api%5Fkey=k3", "/m?api%5Fkey=***"},
      // Only whole names: these are not secret.
      {"/m?monkey=1&keys=2&tokenizer=3&key", "/m?monkey=1&keys=2&tokenizer=3&key"},
      {"/m?key=&token=", "/m?key=&token="},
      {"/next?to=/in%3Fkey%3Dx&key=y", "/next?to=/in%3Fkey%3Dx&key=***"},
      {"http://u:p@h/?token=t#frag", "http://u:***@h/?token=***#frag"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    EXPECT_EQ(MaskUrl(std::string(c.given)), c.shown);
  }
  EXPECT_EQ(MaskUrl(std::wstring(L"http://h/\u00E9?key=\u00E9t\u00E9")),
            L"http://h/\u00E9?key=***");
}

TEST(TraceRedaction, ProxiesAndFtpCommands) {
  const Case proxies[] = {
      {"user:pass@127.0.0.1:3128", "user:***@127.0.0.1:3128"},
      {"http://user:pass@127.0.0.1:3128", "http://user:***@127.0.0.1:3128"},
      {"socks5h://u:p@ss@proxy:1080", "socks5h://u:***@proxy:1080"},
      {"u:p/w@proxy:8080/", "u:***@proxy:8080/"},
      {"user@proxy:3128", "user@proxy:3128"},
      {"proxy:3128", "proxy:3128"},
      {"", ""},
  };
  for (const auto& c : proxies) {
    SCOPED_TRACE(c.given);
    EXPECT_EQ(MaskProxy(c.given), c.shown);
  }
  const Case commands[] = {
      {"PASS my secret\r\n", "PASS ***\r\n"},       {"pass x", "pass ***"},
      {"ACCT billing\r\n", "ACCT ***\r\n"},         {"USER anna\r\n", "USER anna\r\n"},
      {"CWD /pass word\r\n", "CWD /pass word\r\n"},
  };
  for (const auto& c : commands) {
    SCOPED_TRACE(c.given);
    EXPECT_EQ(MaskFtpCommand(c.given), c.shown);
  }
}

// Names a host adds: kept for the process, compared without regard to case;
// texts that cannot be names are refused.
TEST(TraceRedaction, NamesTheHostAdds) {
  EXPECT_EQ(MaskUrl(std::string("/s?sig_v2=abc&X-Amz-Credential=c")),
            "/s?sig_v2=abc&X-Amz-Credential=c");
  EXPECT_EQ(MaskHeaderLines("X-Tenant-Pin: 4321\r\n"), "X-Tenant-Pin: 4321\r\n");
  EXPECT_EQ(QXAddSecretQueryName("SIG_V2"), 1);
  EXPECT_EQ(QXAddSecretQueryName("x-amz-credential"), 1);
  EXPECT_EQ(QXAddSecretHeaderName("X-Tenant-Pin"), 1);
  EXPECT_EQ(MaskUrl(std::string("/s?sig_v2=abc&X-Amz-Credential=c")),
            "/s?sig_v2=***&X-Amz-Credential=***");
  EXPECT_EQ(MaskHeaderLines("x-tenant-pin: 4321\r\n"), "x-tenant-pin: ***\r\n");
  // A header name added is matched whole.
  EXPECT_EQ(MaskHeaderLines("X-Tenant-Pinned: no\r\n"), "X-Tenant-Pinned: no\r\n");

  for (const char* bad : {"", "a=b", "a b", "a&b", "a#b", "a\r\nb", "a;b"})
    EXPECT_EQ(QXAddSecretQueryName(bad), 0) << bad;
  EXPECT_EQ(QXAddSecretQueryName(nullptr), 0);
  EXPECT_EQ(QXAddSecretQueryName(std::string(257, 'a').c_str()), 0);
  for (const char* bad : {"", "X Pin", "X:Pin", "X-Pin\r\n", "X/Pin"})
    EXPECT_EQ(QXAddSecretHeaderName(bad), 0) << bad;
  EXPECT_EQ(QXAddSecretHeaderName(nullptr), 0);
}

TEST(TraceRedaction, MaskedUrlForTheHost) {
  const char* url = "https://ann:pw@maps.example/wms?key=k-1&layers=a";
  const char* shown = "https://ann:***@maps.example/wms?key=***&layers=a";
  const std::size_t size = QXMaskUrlSecrets(url, nullptr, 0);
  EXPECT_EQ(size, std::strlen(shown) + 1);
  std::string buffer(size, 'x');
  EXPECT_EQ(QXMaskUrlSecrets(url, buffer.data(), buffer.size()), size);
  EXPECT_STREQ(buffer.c_str(), shown);
  // Too small: nothing but the terminator is written.
  char small[8] = "unused";
  EXPECT_EQ(QXMaskUrlSecrets(url, small, sizeof small), size);
  EXPECT_STREQ(small, "");
  EXPECT_EQ(QXMaskUrlSecrets(nullptr, small, sizeof small), 0u);
}

} // namespace
