// Client certificates against real servers that demand one (nginx with
// ssl_verify_client, openssl s_server -Verify), and authorities trusted
// beside the system's store.

#include "InternetTestSupport.h"
#include "TraceRecorder.h"

#include "platform_internet/ClientCertificate.h"
#include "platform_internet/CompanyTrust.h"
#include "platform_internet/RequestCore.h"
#include "servers/NginxTlsSites.h"
#include "servers/OpensslServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

namespace {

using namespace qx::test;

// The two servers, each with the URL of a page that needs a certificate and
// a text of that page.
struct DemandingServers {
  // Nginx site that requires a client certificate signed by the test CA; its page echoes the
  // client's subject after "client ".
  NginxTlsSites nginx{
      {NginxSite{TlsCert::Good, "TLSv1.2 TLSv1.3", "",
                 "ssl_client_certificate " + TestCertificates::Get().ca +
                     ";\n    ssl_verify_client on;\n"
                     "    location / { return 200 \"client $ssl_client_s_dn\"; }"}}};
  // The second demanding server, whose page text is expected to contain "s_server".
  OpensslServer sServer;

  struct Server {
    const char* name;
    std::string url;
    std::string pageText;
  };
  // Order matters: index 0 is nginx and index 1 is s_server, which later tests pick by index.
  std::vector<Server> All() const {
    return {{"nginx", nginx.Url(0, "/page"), "client "},
            {"s_server", sServer.Url("/"), "s_server"}};
  }
};

class ClientCertificates : public testing::Test {
protected:
  // Chosen identities outlive sessions. They are forgotten before and after each test, and
  // configured certificates are cleared, so none leaks into the next test.
  void SetUp() override { qx::inet::ForgetIdentities(); }
  void TearDown() override {
    qx::inet::ForgetIdentities();
    qx::inet::SetConfiguredClientCertificates({});
  }
  // One server for every test of the program: starting them is the slow part.
  static DemandingServers& Servers() {
    // Function-local static: both servers start on first use and stay up for every later test in
    // the process.
    static DemandingServers servers;
    return servers;
  }
  TrustTestCa trust;
  NoMachineProxy noProxy;
  CInternetSession session{L"qx-test", 1, INTERNET_OPEN_TYPE_DIRECT};
  const TestCertificates& certs = TestCertificates::Get();
};

// With no certificate, each server's demand surfaces as ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED.
// With no prompt handler, ErrorDlg reports ERROR_CANCELLED.
TEST_F(ClientCertificates, WithoutOneEachServerGives12044AndTheDefaultPromptCancels) {
  for (const auto& server : Servers().All()) {
    SCOPED_TRACE(server.name);
    auto ex = Open(session, server.url);
    EXPECT_EQ(ThrownCode([&] { ex.file->SendRequest(); }), ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED);
    // No prompt handler: the user cancels.
    EXPECT_EQ(ex.file->ErrorDlg(nullptr, ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED),
              DWORD{ERROR_CANCELLED});
  }
}

// Tries three file forms against both servers. Each pass needs one prompt, and the chosen identity
// then serves a request in another session without asking.
TEST_F(ClientCertificates, ChosenInThePromptThePageComesAndLaterRequestsDoNotAsk) {
  struct Answer {
    const char* what;
    std::string certificate, key, passphrase;
  };
  const Answer answers[] = {{"PKCS#12", certs.clientP12, "", kClientPassphrase},
                            {"PEM and key", certs.clientCert, certs.clientKey, ""},
                            {"PEM with its key", certs.clientBoth, "", ""}};
  for (const auto& answer : answers) {
    for (const auto& server : Servers().All()) {
      SCOPED_TRACE(std::string(answer.what) + " at " + server.name);
      // Without this, the identity chosen in the previous pass would answer without a prompt and
      // the seen-count check would fail.
      qx::inet::ForgetIdentities();
      ScriptedPrompts prompts;
      prompts.certificateFile = answer.certificate;
      prompts.keyFile = answer.key;
      prompts.passphrase = answer.passphrase;
      // A session of its own: no connection of the other answers serves it.
      CInternetSession first(L"qx-test", 1, INTERNET_OPEN_TYPE_DIRECT);
      {
        auto ex = Open(first, server.url);
        ASSERT_EQ(ThrownCode([&] { ex.file->SendRequest(); }),
                  ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED);
        ASSERT_EQ(ex.file->ErrorDlg(nullptr, ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED),
                  DWORD{ERROR_INTERNET_FORCE_RETRY});
        ASSERT_TRUE(ex.file->SendRequest());
        EXPECT_EQ(StatusOf(*ex.file), 200u);
        EXPECT_NE(ReadAll(*ex.file).find(server.pageText), std::string::npos);
      }
      ASSERT_EQ(prompts.seen.size(), 1u);
      EXPECT_EQ(prompts.seen[0].kind, QXPromptClientCertificate);
      EXPECT_EQ(prompts.seen[0].server, "127.0.0.1");
      // Another request, in another session, shows the same certificate
      // without asking.
      CInternetSession other(L"qx-test", 1, INTERNET_OPEN_TYPE_DIRECT);
      // A new session still gets the page without a prompt, so the identity is kept outside the
      // session.
      auto again = Open(other, server.url);
      ASSERT_TRUE(again.file->SendRequest());
      EXPECT_EQ(StatusOf(*again.file), 200u);
      EXPECT_EQ(prompts.seen.size(), 1u);
    }
  }
}

// Unreadable passphrases give ERROR_INVALID_PASSWORD and other unusable files ERROR_INVALID_DATA.
// The report names the offending file in quotes and never contains the passphrase.
TEST_F(ClientCertificates, FilesThatCannotBeUsedAreReportedByName) {
  const std::string missing = certs.clientP12 + ".missing";
  struct Case {
    const char* what;
    std::string certificate, key, passphrase;
    DWORD result;
    std::string named; // the file the report must name
  };
  const Case cases[] = {
      {"wrong passphrase", certs.clientP12, "", "not-the-passphrase", ERROR_INVALID_PASSWORD,
       certs.clientP12},
      {"no passphrase", certs.clientP12, "", "", ERROR_INVALID_PASSWORD, certs.clientP12},
      {"missing file", missing, "", "", ERROR_INVALID_DATA, missing},
      {"not a certificate", certs.ca + ".missing-key", "", "", ERROR_INVALID_DATA,
       certs.ca + ".missing-key"},
      {"key of another certificate", certs.clientCert, certs.goodKey, "", ERROR_INVALID_DATA,
       certs.goodKey},
      {"certificate without key", certs.clientCert, "", "", ERROR_INVALID_DATA, certs.clientCert},
  };
  // Index 1 is the s_server entry.
  const auto server = Servers().All()[1];
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedPrompts prompts;
    prompts.certificateFile = c.certificate;
    prompts.keyFile = c.key;
    prompts.passphrase = c.passphrase;
    auto ex = Open(session, server.url);
    ASSERT_EQ(ThrownCode([&] { ex.file->SendRequest(); }), ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED);
    EXPECT_EQ(ex.file->ErrorDlg(nullptr, ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED), c.result);
    const std::string report = ex.file->Core().ClientCertificateReport();
    EXPECT_NE(report.find("\"" + c.named + "\""), std::string::npos) << report;
    EXPECT_EQ(report.find(kClientPassphrase), std::string::npos);
    // Nothing was kept: the next request asks again.
    EXPECT_EQ(ThrownCode([&] { ex.file->SendRequest(); }), ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED);
  }
}

TEST_F(ClientCertificates, SetAheadOfTimeForAHostNoPromptIsShown) {
  ScriptedPrompts prompts;
  for (const auto& server : Servers().All()) {
    SCOPED_TRACE(server.name);
    qx::inet::ForgetIdentities();
    // Picks the port by checking whether the URL carries s_server's port; otherwise it is nginx's.
    const int port =
        server.url.find(":" + std::to_string(Servers().sServer.Port())) != std::string::npos
            ? Servers().sServer.Port()
            : Servers().nginx.Port(0);
    // The configured entry is keyed by "host:port"; clientBoth holds both certificate and key with
    // no passphrase, so it is used without a prompt.
    qx::inet::SetConfiguredClientCertificates(
        {{"127.0.0.1:" + std::to_string(port), {certs.clientBoth, ""}}});
    auto ex = Open(session, server.url);
    ASSERT_TRUE(ex.file->SendRequest());
    EXPECT_EQ(StatusOf(*ex.file), 200u);
    EXPECT_TRUE(prompts.seen.empty());
  }
}

// The entry is keyed by host alone and names an encrypted PKCS#12 with no passphrase. It cannot be
// opened silently, so it is offered in the prompt as offeredFile and the handler supplies the
// passphrase.
TEST_F(ClientCertificates, AnEncryptedOneSetAheadOfTimeIsOfferedInThePrompt) {
  const auto server = Servers().All()[0];
  qx::inet::SetConfiguredClientCertificates({{"127.0.0.1", {certs.clientP12, ""}}});
  ScriptedPrompts prompts;
  prompts.certificateFile = certs.clientP12;
  prompts.passphrase = kClientPassphrase;
  auto ex = Open(session, server.url);
  ASSERT_EQ(ThrownCode([&] { ex.file->SendRequest(); }), ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED);
  ASSERT_EQ(ex.file->ErrorDlg(nullptr, ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED),
            DWORD{ERROR_INTERNET_FORCE_RETRY});
  ASSERT_EQ(prompts.seen.size(), 1u);
  EXPECT_EQ(prompts.seen[0].offeredFile, certs.clientP12);
  ASSERT_TRUE(ex.file->SendRequest());
  EXPECT_EQ(StatusOf(*ex.file), 200u);
}

TEST_F(ClientCertificates, TheTraceHoldsNoPassphrase) {
  TraceRecorder trace;
  ScriptedPrompts prompts;
  prompts.certificateFile = certs.clientP12;
  prompts.passphrase = kClientPassphrase;
  for (const auto& server : Servers().All()) {
    qx::inet::ForgetIdentities();
    auto ex = Open(session, server.url);
    // The result is ignored; the first request only has to fail so that ErrorDlg has a demand to
    // answer.
    ThrownCode([&] { ex.file->SendRequest(); });
    ex.file->ErrorDlg(nullptr, ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED);
    ASSERT_TRUE(ex.file->SendRequest());
    ReadAll(*ex.file);
  }
  // Non-empty events show the trace recorded something; every event's text is then searched for
  // the passphrase.
  ASSERT_FALSE(trace.events.empty());
  for (const auto& e : trace.events)
    EXPECT_EQ(e.AllText().find(kClientPassphrase), std::string::npos) << e.AllText();
}

// A server certificate of the test CA, with the test CA out of the
// process's trust store, as a company's own authority would be.
class CompanyAuthorities : public testing::Test {
protected:
  // An empty location takes back whatever authority a case set.
  void TearDown() override { qx::inet::SetCompanyAuthorities(""); }
  // SSL_CERT_FILE is unset so the test CA is trusted only through SetCompanyAuthorities.
  ScopedEnv noCa{"SSL_CERT_FILE", std::nullopt};
  NoMachineProxy noProxy;
  TempDir folder;
  const TestCertificates& certs = TestCertificates::Get();
};

// A PEM file or a folder holding the CA lets the page through. Nothing set, a missing file,
// another authority, or an empty location after a set one each give ERROR_INTERNET_INVALID_CA.
TEST_F(CompanyAuthorities, TrustedBesideTheSystemStoreOnlyWhenSet) {
  TestHttpServer server(TlsCert::Good);
  Route hello;
  hello.body = "hello";
  server.AddRoute(hello);
  // The "a folder" case relies on this copy of the test CA inside the folder.
  std::filesystem::copy_file(certs.ca, folder.File("company-ca.pem"));
  ScriptedPrompts prompts;
  prompts.accept = false;
  struct Case {
    const char* what;
    std::string location;
    DWORD error; // 0: the page comes
  };
  const Case cases[] = {
      {"nothing set", "", ERROR_INTERNET_INVALID_CA},
      {"a PEM file", certs.ca, 0},
      {"a folder", folder.Path(), 0},
      {"a file that is not there", folder.File("none.pem"), ERROR_INTERNET_INVALID_CA},
      {"another authority", certs.selfSignedCert, ERROR_INTERNET_INVALID_CA},
      {"set, then taken back", "", ERROR_INTERNET_INVALID_CA}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    qx::inet::SetCompanyAuthorities(c.location);
    // A session of its own, so that no kept connection or TLS session of
    // another case serves this one.
    CInternetSession session(L"qx-test", 1, INTERNET_OPEN_TYPE_DIRECT);
    auto ex = Open(session, server.Url("/"));
    if (c.error == 0) {
      ASSERT_TRUE(ex.file->SendRequest());
      EXPECT_EQ(ReadAll(*ex.file), "hello");
    } else {
      EXPECT_EQ(ThrownCode([&] { ex.file->SendRequest(); }), c.error);
    }
  }
  // SendRequest never asks the prompt handler by itself; certificate errors are only thrown.
  EXPECT_TRUE(prompts.seen.empty());
}

} // namespace
