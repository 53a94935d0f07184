// Logins of organisations through WebCommunicate: the company's authority
// named by the host, and client certificates asked for by the server, chosen
// in the prompt or set ahead of time for the host or for a server entry.

#include "ScopedHostSettings.h"
#include "TransportTestSupport.h"

#include "NginxTlsSites.h"
#include "platform_internet/ClientCertificate.h"

#include <quorvex/frame/HostDefaults.h>
#include <quorvex/logins/ServerLogins.h>
#include <quorvex/servers/ServerCertificates.h>
#include <quorvex/servers/WebServerList.h>

#include <cstring>
#include <functional>

namespace {

using namespace qx::test;

// Remembered identities are forgotten both before and after each test. A client certificate chosen
// in one test can then never answer a server in the next.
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
  // GET of `url` into a file, through a channel given the server entry of
  // `entry` when there is one; whether it came.
  bool Get(const std::string& url, const WebServerInfo* entry = nullptr) {
    // When an entry is given but QXUseServerLogin refuses it, no request is made. The page always
    // goes to out/page, which later checks read.
    WebCommunicatePtr web(WebCommunicate::Create(Widen(url).c_str(), nullptr, true));
    if (!web) return false;
    if (entry && !QXUseServerLogin(web.get(), entry)) return false;
    return web->GetToFile(L"", Widen(out.File("page")).c_str(), nullptr, nullptr);
  }
  std::wstring AllReports() const {
    std::wstring all;
    for (const auto& r : Reports())
      all += r.text + L"\n";
    return all;
  }
  // With no SSL_CERT_FILE and no https_proxy, trust comes only from what each test sets, and TLS
  // connections go straight to the site.
  ScopedEnv noCa{"SSL_CERT_FILE", std::nullopt};
  ScopedEnv noProxy{"https_proxy", std::nullopt};
  TempDir out;
  // The scripted user records every question asked. Tests check that record to tell a prompt from
  // a silent success.
  ScriptedUser user;
  const TestCertificates& certs = TestCertificates::Get();
};

// Without the company's authority, the server's certificate raises one question with
// ERROR_INTERNET_INVALID_CA and the fetch fails. Naming the authority under the host's key or as a
// process default trusts it with no question.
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
  // Each case builds its settings lazily inside the loop. The "host default" case sets the process
  // default as a side effect and returns empty settings, which is why the loop resets host
  // defaults at the end of each pass.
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
    // The settings live until the end of this pass, so they cover the whole fetch.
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

// The test authority is trusted under the host's key for every test here. The only question left
// is the one for a client certificate.
class ClientCertificateLogins : public OrganisationLogins {
protected:
  // The two nginx sites are started once and shared by all tests as a function-local static. Both
  // demand a client certificate signed by the test authority and echo its subject, which is why
  // tests look for "Quorvex Test User" in the page. Site 0's /away sends the client to site 1's
  // port.
  static NginxTlsSites& Site() {
    // Site 1 is another server that site 0 sends /away to.
    const std::string wantsCertificate =
        "ssl_client_certificate " + TestCertificates::Get().ca +
        ";\n    ssl_verify_client on;\n"
        "    location / { return 200 \"hello $ssl_client_s_dn\"; }";
    static NginxTlsSites site{
        {NginxSite{TlsCert::Good, "TLSv1.2 TLSv1.3", "",
                   wantsCertificate +
                       "\n    location /away { return 302 https://127.0.0.1:@PORT1@/; }"},
         NginxSite{TlsCert::Good, "TLSv1.2 TLSv1.3", "", wantsCertificate}}};
    return site;
  }
  ScopedHostSettings settings{RegText("CACertificates", TestCertificates::Get().ca)};
};

// The user picks the P12 file in the prompt and types its passphrase. The second fetch to the same
// site reuses that identity, so exactly one question is ever asked.
TEST_F(ClientCertificateLogins, ThePromptPicksOneAndTheNextExchangeDoesNotAsk) {
  user.certificateFile = certs.clientP12;
  user.passphrase = kClientPassphrase;
  ASSERT_TRUE(Get(Site().Url(0, "/a"))) << AllReports();
  EXPECT_NE(ReadFile(out.File("page")).find("Quorvex Test User"), std::string::npos);
  ASSERT_TRUE(Get(Site().Url(0, "/b"))) << AllReports();
  ASSERT_EQ(user.questions.size(), 1u);
  EXPECT_EQ(user.questions[0].kind, QXPromptClientCertificate);
}

// An empty file answer counts as a cancel, and a bad passphrase is reported with the file's name.
// Neither report may quote the passphrase typed ("wrong\"").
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

// A list file of one entry for the test site, naming `certificate` in the
// entry's ClientCertificate (none when empty), and its record.
class EntryList {
public:
  // This writes a WMSServers list with one Server entry and adds a ClientCertificate element only
  // when `certificate` is not empty. The record stays null when the list cannot be loaded or has
  // no first server.
  EntryList(const std::string& url, const std::string& certificate) {
    const std::string file = m_dir.File("wms.xml");
    WriteFile(file, "<?xml version=\"1.0\"?>\n<WMSServers version=\"1.0\"><Server><HTTP>" + url +
                        "</HTTP><Description>Organisation maps</Description>" +
                        (certificate.empty()
                             ? std::string()
                             : "<ClientCertificate>" + certificate + "</ClientCertificate>") +
                        "</Server></WMSServers>\n");
    m_list.reset(WebServerList::Create(Widen(file).c_str(), L"WMSServers", false, false));
    WebServerInfo* raw = nullptr;
    if (m_list && m_list->GetFirstServer(&raw)) m_record.reset(raw);
  }
  WebServerList* List() const { return m_list.get(); }
  WebServerInfo* Record() const { return m_record.get(); }

private:
  // m_dir is declared first, so it is destroyed last. The record and the list are released before
  // their folder is removed.
  TempDir m_dir;
  std::unique_ptr<WebServerList, ReleaseObject> m_list;
  std::unique_ptr<WebServerInfo, ReleaseObject> m_record;
};

// The entry's certificate may come from the list file or be set on its record. Either way a
// channel given the entry gets in without a question, while a plain channel is asked once and
// fails because this user offers no file.
TEST_F(ClientCertificateLogins, AnEntrysCertificateIsShownForTheChannelsGivenThatEntry) {
  struct Case {
    const char* what;
    std::string inFile; // ClientCertificate as the list file holds it
    std::string setOnRecord;
  };
  const Case cases[] = {
      {"read from the list file", certs.clientBoth, ""},
      {"set on the entry's record", "", certs.clientBoth},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Identities are forgotten on each pass so the second case cannot succeed on what the first
    // one opened.
    qx::inet::ForgetIdentities();
    ClearReports();
    user.questions.clear();
    const EntryList list(Site().Url(0, "/"), c.inFile);
    ASSERT_TRUE(list.Record());
    if (!c.setOnRecord.empty()) {
      ASSERT_TRUE(
          QXSetServerClientCertificate(list.List(), list.Record(), Widen(c.setOnRecord).c_str()));
    }
    ASSERT_TRUE(Get(Site().Url(0, "/maps"), list.Record())) << AllReports();
    EXPECT_NE(ReadFile(out.File("page")).find("Quorvex Test User"), std::string::npos);
    EXPECT_TRUE(user.questions.empty());
    // A channel not given the entry is asked as before, and without an
    // answer gets nothing.
    EXPECT_FALSE(Get(Site().Url(0, "/maps")));
    ASSERT_EQ(user.questions.size(), 1u);
    EXPECT_EQ(user.questions[0].kind, QXPromptClientCertificate);
  }
}

// The entry's certificate belongs to site 0. A channel opened on site 1 and a redirect from site 0
// to site 1 both end up asking the user instead.
TEST_F(ClientCertificateLogins, AnEntrysCertificateIsNotShownToAnotherServer) {
  const EntryList list(Site().Url(0, "/"), certs.clientBoth);
  ASSERT_TRUE(list.Record());
  struct Case {
    const char* what;
    std::string url;
  };
  const Case cases[] = {
      {"a channel for another server", Site().Url(1, "/")},
      {"a redirect to another server", Site().Url(0, "/away")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    user.questions.clear();
    EXPECT_FALSE(Get(c.url, list.Record()));
    ASSERT_EQ(user.questions.size(), 1u);
    EXPECT_EQ(user.questions[0].kind, QXPromptClientCertificate);
  }
}

// A certificate set on an entry that cannot be used fails the fetch with a report naming the file.
// The user is not asked as a fallback.
TEST_F(ClientCertificateLogins, AnEntrysCertificateThatCannotBeUsedIsReportedByItsFile) {
  const std::string missing = out.File("missing.pem");
  const std::string notACertificate = out.File("notes.txt");
  // The file looks like PEM but holds no certificate block.
  WriteFile(notACertificate, "-----BEGIN NOTHING-----\nnot a certificate\n");
  struct Case {
    const char* what;
    std::string file;
    std::wstring reported;
  };
  const Case cases[] = {
      {"missing", missing,
       L"The client certificate file \"" + Widen(missing) + L"\" cannot be read"},
      {"not a certificate", notACertificate,
       L"The client certificate file \"" + Widen(notACertificate) + L"\" holds no certificate."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ClearReports();
    user.questions.clear();
    const EntryList list(Site().Url(0, "/"), c.file);
    ASSERT_TRUE(list.Record());
    EXPECT_FALSE(Get(Site().Url(0, "/"), list.Record()));
    EXPECT_NE(AllReports().find(c.reported), std::wstring::npos) << AllReports();
    EXPECT_TRUE(user.questions.empty());
  }
}

// A user who accepts the file the question offers and types its passphrase;
// the prompt handler while it lives.
struct PassphraseTyper {
  // While it lives, the typer is the prompt handler. Copies are deleted because the handler keeps
  // `this`, and the destructor removes it again.
  PassphraseTyper() { QXSetPromptHandler(&PassphraseTyper::Answer, this); }
  ~PassphraseTyper() { QXSetPromptHandler(nullptr, nullptr); }
  PassphraseTyper(const PassphraseTyper&) = delete;
  PassphraseTyper& operator=(const PassphraseTyper&) = delete;
  std::vector<std::string> offered;
  // Any prompt that is not a client-certificate one is cancelled. The offered file is recorded
  // first, so an empty offer shows up as "". The passphrase plus its terminating NUL must fit in
  // passphraseSize: a 10-character passphrase needs a buffer of at least 11.
  static int Answer(QXPrompt* prompt, void* self) {
    QXClientCertificatePrompt* asked = QXGetClientCertificatePrompt(prompt);
    if (!asked) return QXPromptCancel;
    static_cast<PassphraseTyper*>(self)->offered.emplace_back(asked->certificateFile);
    const std::string passphrase = kClientPassphrase;
    if (!*asked->certificateFile || passphrase.size() >= asked->passphraseSize)
      return QXPromptCancel;
    std::memcpy(asked->passphrase, passphrase.c_str(), passphrase.size() + 1);
    return QXPromptAccept;
  }
};

// The encrypted P12 is opened once through the prompt and then kept with the entry. The second
// fetch with the entry adds no offer, and a channel without the entry is offered no file, so it
// cancels and fails.
TEST_F(ClientCertificateLogins, AnEntrysEncryptedCertificateIsOpenedOnceThroughThePrompt) {
  const EntryList list(Site().Url(0, "/"), certs.clientP12);
  ASSERT_TRUE(list.Record());
  PassphraseTyper typer;
  ASSERT_TRUE(Get(Site().Url(0, "/a"), list.Record())) << AllReports();
  EXPECT_NE(ReadFile(out.File("page")).find("Quorvex Test User"), std::string::npos);
  ASSERT_TRUE(Get(Site().Url(0, "/b"), list.Record())) << AllReports();
  EXPECT_EQ(typer.offered, std::vector<std::string>{certs.clientP12});
  // What was opened stays the entry's: a channel without it is asked.
  typer.offered.clear();
  EXPECT_FALSE(Get(Site().Url(0, "/c")));
  EXPECT_EQ(typer.offered, std::vector<std::string>{""});
}

} // namespace
