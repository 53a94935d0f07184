// Certificates checked against the host each connection reached, redirect
// targets included; accepted certificates bound to their host and port; the
// lowest protocol version. Served by nginx with the test CA's certificates
// for a name only (localhost) and for an address only (127.0.0.1).

#include "InternetTestSupport.h"

#include "servers/NginxTlsSites.h"

#include <gtest/gtest.h>

namespace {

using namespace qx::test;

NginxSite Site(TlsCert cert, std::string locations) {
  NginxSite site;
  site.cert = cert;
  site.locations = std::move(locations);
  return site;
}

class CertificateHost : public testing::Test {
protected:
  TrustTestCa trust;
  CInternetSession session{L"qx-test", 1, INTERNET_OPEN_TYPE_DIRECT};
};

TEST_F(CertificateHost, RedirectToAnotherHostIsCheckedAgainstThatHost) {
  // localhost redirects to 127.0.0.1, whose certificate names only the
  // address: an honest move that passes without a question.
  NginxTlsSites nginx(
      {Site(TlsCert::ByName, "location / { return 302 https://127.0.0.1:@PORT1@/b; }"),
       Site(TlsCert::ByIp, "location /b { return 200 \"from b\"; }")});
  ScriptedPrompts prompts;
  auto ex = Open(session, nginx.Url(0, "/a", "localhost"));
  ASSERT_TRUE(ex.file->SendRequest());
  EXPECT_EQ(StatusOf(*ex.file), 200u);
  EXPECT_EQ(ReadAll(*ex.file), "from b");
  EXPECT_TRUE(prompts.seen.empty());
}

TEST_F(CertificateHost, RedirectTargetWithAnotherHostsCertificateIsANameMismatch) {
  // 127.0.0.1 answers with a valid certificate for localhost, the host that
  // redirected there: it is not trusted for 127.0.0.1.
  NginxTlsSites nginx(
      {Site(TlsCert::ByName, "location /forged { return 302 https://127.0.0.1:@PORT1@/b; }"),
       Site(TlsCert::ByName, "location /b { return 200 \"from b\"; }")});
  ScriptedPrompts prompts;
  prompts.accept = false;
  auto ex = Open(session, nginx.Url(0, "/forged", "localhost"));
  EXPECT_EQ(ThrownCode([&] { ex.file->SendRequest(); }), ERROR_INTERNET_SEC_CERT_CN_INVALID);
  EXPECT_TRUE(nginx.Requests(1).empty());

  // The question names the host that presented the certificate.
  EXPECT_EQ(ex.file->ErrorDlg(nullptr, ERROR_INTERNET_SEC_CERT_CN_INVALID), ERROR_CANCELLED);
  ASSERT_EQ(prompts.seen.size(), 1u);
  EXPECT_EQ(prompts.seen[0].server, "127.0.0.1");
  EXPECT_EQ(prompts.seen[0].port, static_cast<unsigned>(nginx.Port(1)));
  EXPECT_EQ(prompts.seen[0].problems, static_cast<unsigned>(QXCertNameMismatch));

  // Accepted, it is trusted there, and the redirect goes through.
  prompts.accept = true;
  EXPECT_EQ(ex.file->ErrorDlg(nullptr, ERROR_INTERNET_SEC_CERT_CN_INVALID), ERROR_SUCCESS);
  ASSERT_TRUE(ex.file->SendRequest());
  EXPECT_EQ(ReadAll(*ex.file), "from b");
  EXPECT_EQ(nginx.Requests(1, 1).size(), 1u);
}

TEST_F(CertificateHost, AcceptedCertificateIsTrustedForItsHostAndPortOnly) {
  // Both sites present the same certificate, which names neither.
  NginxTlsSites nginx({Site(TlsCert::WrongName, "location / { return 200 \"one\"; }"),
                       Site(TlsCert::WrongName, "location / { return 200 \"two\"; }")});
  ScriptedPrompts prompts;
  {
    auto ex = Open(session, nginx.Url(0, "/"));
    EXPECT_EQ(ThrownCode([&] { ex.file->SendRequest(); }), ERROR_INTERNET_SEC_CERT_CN_INVALID);
    ASSERT_EQ(ex.file->ErrorDlg(nullptr, ERROR_INTERNET_SEC_CERT_CN_INVALID), ERROR_SUCCESS);
    ASSERT_TRUE(ex.file->SendRequest());
    EXPECT_EQ(ReadAll(*ex.file), "one");
  }
  session.Close();
  {
    auto again = Open(session, nginx.Url(0, "/"));
    ASSERT_TRUE(again.file->SendRequest());
    EXPECT_EQ(ReadAll(*again.file), "one");
  }
  EXPECT_EQ(prompts.seen.size(), 1u);

  prompts.accept = false;
  const std::string elsewhere[] = {nginx.Url(1, "/"), nginx.Url(0, "/", "localhost")};
  for (const auto& url : elsewhere) {
    SCOPED_TRACE(url);
    auto other = Open(session, url);
    EXPECT_EQ(ThrownCode([&] { other.file->SendRequest(); }), ERROR_INTERNET_SEC_CERT_CN_INVALID);
  }
  EXPECT_TRUE(nginx.Requests(1).empty());
}

TEST_F(CertificateHost, ServerOfferingOnlyTls11IsRefused) {
  NginxSite old = Site(TlsCert::Good, "location / { return 200 \"old\"; }");
  old.protocols = "TLSv1.1";
  old.ciphers = "DEFAULT@SECLEVEL=0";
  NginxTlsSites nginx({old});
  auto ex = Open(session, nginx.Url(0, "/"));
  EXPECT_EQ(ThrownCode([&] { ex.file->SendRequest(); }), ERROR_INTERNET_SECURITY_CHANNEL_ERROR);
  EXPECT_TRUE(nginx.Requests(0).empty());
}

} // namespace
