// Logins of organisations through WebCommunicate: the company's authority
// named by the host, and client certificates asked for by the server, chosen
// in the prompt or set for the host ahead of time.

#include "ScopedHostSettings.h"
#include "TransportTestSupport.h"

#include "NginxTlsSites.h"
#include "platform_internet/ClientCertificate.h"

#include <quorvex/frame/HostDefaults.h>

#include <functional>

namespace {

using namespace qx::test;

class OrganisationLogins : public ::testing::Test {
protected:
  void SetUp() override {
    ClearReports();
    qx::inet::ForgetIdentities();
  }
  void TearDown() override {
    QXResetHostDefaults();
    qx::inet::ForgetIdentities();
    ClearReports();
  }
  // GET of `url` into a file; whether it came.
  bool Get(const std::string& url) {
    WebCommunicatePtr web(WebCommunicate::Create(Widen(url).c_str(), nullptr, true));
    if (!web) return false;
    return web->GetToFile(L"", Widen(out.File("page")).c_str(), nullptr, nullptr);
  }
  std::wstring AllReports() const {
    std::wstring all;
    for (const auto& r : Reports())
      all += r.text + L"\n";
    return all;
  }
  ScopedEnv noCa{"SSL_CERT_FILE", std::nullopt};
  ScopedEnv noProxy{"https_proxy", std::nullopt};
  TempDir out;
  ScriptedUser user;
  const TestCertificates& certs = TestCertificates::Get();
};

TEST_F(OrganisationLogins, TheCompanysAuthorityIsTrustedWhereTheHostNamesIt) {
  TestHttpServer server(TlsCert::Good);
  Route page;
  page.body = "inside";
  server.AddRoute(page);
  struct Case {
    const char* what;
    std::function<std::unique_ptr<ScopedHostSettings>()> set;
    bool trusted;
  };
  const Case cases[] = {
      {"nothing set",
       [] { return std::make_unique<ScopedHostSettings>(std::initializer_list<std::string>{}); },
       false},
      {"registry value",
       [&] {
         return std::make_unique<ScopedHostSettings>(
             std::initializer_list<std::string>{RegText("CACertificates", certs.ca)});
       },
       true},
      {"host default",
       [&] {
         QXSetHostDefaultText(L"CACertificates", Widen(certs.ca).c_str());
         return std::make_unique<ScopedHostSettings>(std::initializer_list<std::string>{});
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ClearReports();
    user.questions.clear();
    const auto settings = c.set();
    EXPECT_EQ(Get(server.Url("/")), c.trusted);
    if (c.trusted) {
      EXPECT_EQ(ReadFile(out.File("page")), "inside");
      EXPECT_TRUE(user.questions.empty());
    } else {
      ASSERT_EQ(user.questions.size(), 1u);
      EXPECT_EQ(user.questions[0].error, ERROR_INTERNET_INVALID_CA);
    }
    QXResetHostDefaults();
  }
}

class ClientCertificateLogins : public OrganisationLogins {
protected:
  static NginxTlsSites& Site() {
    static NginxTlsSites site{
        {NginxSite{TlsCert::Good, "TLSv1.2 TLSv1.3", "",
                   "ssl_client_certificate " + TestCertificates::Get().ca +
                       ";\n    ssl_verify_client on;\n"
                       "    location / { return 200 \"hello $ssl_client_s_dn\"; }"}}};
    return site;
  }
  ScopedHostSettings settings{RegText("CACertificates", TestCertificates::Get().ca)};
};

TEST_F(ClientCertificateLogins, ThePromptPicksOneAndTheNextExchangeDoesNotAsk) {
  user.certificateFile = certs.clientP12;
  user.passphrase = kClientPassphrase;
  ASSERT_TRUE(Get(Site().Url(0, "/a"))) << AllReports();
  EXPECT_NE(ReadFile(out.File("page")).find("Quorvex Test User"), std::string::npos);
  ASSERT_TRUE(Get(Site().Url(0, "/b"))) << AllReports();
  ASSERT_EQ(user.questions.size(), 1u);
  EXPECT_EQ(user.questions[0].kind, QXPromptClientCertificate);
}

TEST_F(ClientCertificateLogins, WithoutAnAnswerOrWithAWrongPassphraseTheReportSaysWhy) {
  struct Case {
    const char* what;
    std::string file, passphrase;
    std::wstring reported;
  };
  const Case cases[] = {
      {"cancelled", "", "", L"The operation was canceled by the user."},
      {"wrong passphrase", certs.clientP12, "wrong",
       L"The passphrase does not open the client certificate file \"" + Widen(certs.clientP12) +
           L"\"."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ClearReports();
    user.certificateFile = c.file;
    user.passphrase = c.passphrase;
    EXPECT_FALSE(Get(Site().Url(0, "/")));
    EXPECT_NE(AllReports().find(c.reported), std::wstring::npos) << AllReports();
    EXPECT_EQ(AllReports().find(L"wrong\""), std::wstring::npos);
  }
}

TEST_F(ClientCertificateLogins, SetForTheHostInTheRegistryNoQuestionIsAsked) {
  ScopedHostSettings withCertificate{
      RegText("CACertificates", certs.ca), "[ClientCertificates]",
      RegText("127.0.0.1:" + std::to_string(Site().Port(0)), certs.clientBoth)};
  ASSERT_TRUE(Get(Site().Url(0, "/"))) << AllReports();
  EXPECT_NE(ReadFile(out.File("page")).find("Quorvex Test User"), std::string::npos);
  EXPECT_TRUE(user.questions.empty());
}

} // namespace
