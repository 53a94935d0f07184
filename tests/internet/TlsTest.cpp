// Server certificates: verification against the trust store, the codes of
// its failures, and trusting one certificate through the prompt handler.

#include "InternetTestSupport.h"
#include "TraceRecorder.h"
#include "servers/ServerProcess.h"

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <fstream>

namespace {

using namespace qx::test;

// "AB:CD:..." SHA-256 of a PEM certificate file.
std::string FingerprintOf(const std::string& pemFile) {
  std::FILE* f = std::fopen(pemFile.c_str(), "r");
  if (!f) return {};
  X509* cert = PEM_read_X509(f, nullptr, nullptr, nullptr);
  std::fclose(f);
  if (!cert) return {};
  unsigned char digest[32];
  unsigned int length = 0;
  X509_digest(cert, EVP_sha256(), digest, &length);
  X509_free(cert);
  static const char hex[] = "0123456789ABCDEF";
  std::string text;
  for (unsigned i = 0; i < length; ++i) {
    if (i) text += ':';
    text += hex[digest[i] >> 4];
    text += hex[digest[i] & 0xF];
  }
  return text;
}

class Tls : public testing::Test {
public:
  static Route Hello() {
    Route r;
    r.body = "secure hello";
    return r;
  }

protected:
  TrustTestCa trust;
  CInternetSession session{L"qx-test", 1, INTERNET_OPEN_TYPE_DIRECT};
};

TEST_F(Tls, CertificateSignedByATrustedCaIsAccepted) {
  TestHttpServer server(TlsCert::Good);
  server.AddRoute(Hello());
  for (const char* host : {"127.0.0.1", "localhost"}) {
    for (int i = 0; i < 5; ++i) {
      SCOPED_TRACE(host);
      auto ex = Open(session, server.Url("/", host));
      ASSERT_TRUE(ex.file->SendRequest());
      EXPECT_EQ(ReadAll(*ex.file), "secure hello");
    }
  }
  EXPECT_EQ(server.ConnectionCount(), 2); // one kept connection per host name
}

TEST(TlsWithoutTestCa, TheTestCaIsNotTrustedByDefault) {
  ScopedEnv noCa("SSL_CERT_FILE", std::nullopt);
  TestHttpServer server(TlsCert::Good);
  CInternetSession session(L"qx-test", 1, INTERNET_OPEN_TYPE_DIRECT);
  auto ex = Open(session, server.Url("/"));
  EXPECT_EQ(ThrownCode([&] { ex.file->SendRequest(); }), ERROR_INTERNET_INVALID_CA);
}

// A trust folder is looked up by subject hash, as OpenSSL's default folder
// is: a CA found only there is trusted, without being read ahead.
TEST(TlsWithoutTestCa, ACaInTheFolderSslCertDirNamesIsTrusted) {
  TempDir folder;
  std::FILE* f = std::fopen(TestCertificates::Get().ca.c_str(), "r");
  ASSERT_NE(f, nullptr);
  X509* ca = PEM_read_X509(f, nullptr, nullptr, nullptr);
  std::fclose(f);
  ASSERT_NE(ca, nullptr);
  char name[16];
  std::snprintf(name, sizeof name, "%08lx.0", X509_subject_name_hash(ca));
  X509_free(ca);
  std::ofstream(folder.File(name)) << ReadWholeFile(TestCertificates::Get().ca);
  ScopedEnv noFile("SSL_CERT_FILE", std::nullopt);
  ScopedEnv dir("SSL_CERT_DIR", folder.File(""));
  TestHttpServer server(TlsCert::Good);
  server.AddRoute(Tls::Hello());
  CInternetSession session(L"qx-test", 1, INTERNET_OPEN_TYPE_DIRECT);
  auto ex = Open(session, server.Url("/"));
  ASSERT_TRUE(ex.file->SendRequest());
  EXPECT_EQ(ReadAll(*ex.file), "secure hello");
}

struct BadCertificate {
  TlsCert cert;
  DWORD error;
  unsigned problems;
};

TEST_F(Tls, FailuresMapToTheCertificateCodes) {
  const BadCertificate cases[] = {
      {TlsCert::Expired, ERROR_INTERNET_SEC_CERT_DATE_INVALID, QXCertDateInvalid},
      {TlsCert::WrongName, ERROR_INTERNET_SEC_CERT_CN_INVALID, QXCertNameMismatch},
      {TlsCert::SelfSigned, ERROR_INTERNET_INVALID_CA, QXCertUnknownIssuer},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.cert));
    TestHttpServer server(c.cert);
    server.AddRoute(Hello());
    auto ex = Open(session, server.Url("/"));
    EXPECT_EQ(ThrownCode([&] { ex.file->SendRequest(); }), c.error);
    // Without a handler the dialog is cancelled.
    EXPECT_EQ(ex.file->ErrorDlg(nullptr, c.error), ERROR_CANCELLED);
    ScriptedPrompts prompts;
    prompts.accept = false;
    EXPECT_EQ(ex.file->ErrorDlg(nullptr, c.error), ERROR_CANCELLED);
    ASSERT_EQ(prompts.seen.size(), 1u);
    EXPECT_EQ(prompts.seen[0].error, c.error);
    EXPECT_EQ(prompts.seen[0].problems, c.problems);
    EXPECT_EQ(ThrownCode([&] { ex.file->SendRequest(); }), c.error);
  }
}

TEST_F(Tls, AcceptedCertificateIsTrustedForTheSessionOnly) {
  TestHttpServer server(TlsCert::SelfSigned);
  server.AddRoute(Hello());
  ScriptedPrompts prompts;
  {
    auto ex = Open(session, server.Url("/"));
    EXPECT_EQ(ThrownCode([&] { ex.file->SendRequest(); }), ERROR_INTERNET_INVALID_CA);
    EXPECT_EQ(ex.file->ErrorDlg(nullptr, ERROR_INTERNET_INVALID_CA), ERROR_SUCCESS);
    ASSERT_EQ(prompts.seen.size(), 1u);
    const SeenPrompt& p = prompts.seen[0];
    EXPECT_EQ(p.kind, QXPromptCertificate);
    EXPECT_EQ(p.server, "127.0.0.1");
    EXPECT_EQ(p.port, static_cast<unsigned>(server.Port()));
    EXPECT_NE(p.subject.find("127.0.0.1"), std::string::npos);
    EXPECT_EQ(p.subject, p.issuer);
    EXPECT_FALSE(p.validFrom.empty());
    EXPECT_FALSE(p.validTo.empty());
    EXPECT_EQ(p.fingerprint, FingerprintOf(TestCertificates::Get().selfSignedCert));
    ASSERT_TRUE(ex.file->SendRequest());
    EXPECT_EQ(StatusOf(*ex.file), 200u);
    EXPECT_EQ(ReadAll(*ex.file), "secure hello");
  }
  // A new connection of the same session trusts it without asking.
  session.Close();
  auto again = Open(session, server.Url("/"));
  ASSERT_TRUE(again.file->SendRequest());
  EXPECT_EQ(ReadAll(*again.file), "secure hello");
  EXPECT_EQ(prompts.seen.size(), 1u);

  // Another session does not.
  CInternetSession other(L"qx-test", 1, INTERNET_OPEN_TYPE_DIRECT);
  auto fresh = Open(other, server.Url("/"));
  EXPECT_EQ(ThrownCode([&] { fresh.file->SendRequest(); }), ERROR_INTERNET_INVALID_CA);
}

TEST_F(Tls, AnotherUntrustedCertificatePromptsAgain) {
  TestHttpServer first(TlsCert::SelfSigned);
  TestHttpServer second(TlsCert::SelfSigned2);
  first.AddRoute(Hello());
  second.AddRoute(Hello());
  ScriptedPrompts prompts;
  auto a = Open(session, first.Url("/"));
  EXPECT_EQ(ThrownCode([&] { a.file->SendRequest(); }), ERROR_INTERNET_INVALID_CA);
  a.file->ErrorDlg(nullptr, ERROR_INTERNET_INVALID_CA);
  ASSERT_TRUE(a.file->SendRequest());

  auto b = Open(session, second.Url("/"));
  EXPECT_EQ(ThrownCode([&] { b.file->SendRequest(); }), ERROR_INTERNET_INVALID_CA);
  prompts.accept = false;
  EXPECT_EQ(b.file->ErrorDlg(nullptr, ERROR_INTERNET_INVALID_CA), ERROR_CANCELLED);
  ASSERT_EQ(prompts.seen.size(), 2u);
  EXPECT_NE(prompts.seen[0].fingerprint, prompts.seen[1].fingerprint);
}

TEST_F(Tls, AcceptingAMismatchedNameKeepsTheOtherChecks) {
  TestHttpServer wrongName(TlsCert::WrongName);
  wrongName.AddRoute(Hello());
  ScriptedPrompts prompts;
  auto ex = Open(session, wrongName.Url("/"));
  EXPECT_EQ(ThrownCode([&] { ex.file->SendRequest(); }), ERROR_INTERNET_SEC_CERT_CN_INVALID);
  EXPECT_EQ(ex.file->ErrorDlg(nullptr, ERROR_INTERNET_SEC_CERT_CN_INVALID), ERROR_SUCCESS);
  ASSERT_TRUE(ex.file->SendRequest());
  EXPECT_EQ(ReadAll(*ex.file), "secure hello");

  // The expired certificate has another fingerprint and still fails.
  TestHttpServer expired(TlsCert::Expired);
  auto old = Open(session, expired.Url("/"));
  EXPECT_EQ(ThrownCode([&] { old.file->SendRequest(); }), ERROR_INTERNET_SEC_CERT_DATE_INVALID);
}

TEST_F(Tls, RedirectFromHttpsToHttpIsRefused) {
  TestHttpServer plain;
  Route target;
  target.path = "/plain";
  plain.AddRoute(target);
  TestHttpServer secure(TlsCert::Good);
  Route moved;
  moved.status = 302;
  moved.headers = {{"Location", plain.Url("/plain")}};
  secure.AddRoute(moved);
  auto ex = Open(session, secure.Url("/"));
  TraceRecorder trace;
  EXPECT_EQ(ThrownCode([&] { ex.file->SendRequest(); }), ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR);
  EXPECT_TRUE(plain.Requests().empty());
  // The trace ends the exchange with the code the caller got.
  ex.file->Close();
  const auto ends = trace.Of(QXTraceEnd);
  ASSERT_FALSE(ends.empty());
  EXPECT_EQ(ends.back().error, static_cast<unsigned>(ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR));
}

} // namespace
