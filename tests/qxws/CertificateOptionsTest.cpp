// qxws against a server that demands a client certificate and is signed by
// an authority the system does not trust: --cacert, --client-cert, the
// certificate of a server list entry and the question asked on a terminal.

#include "NginxTlsSites.h"
#include "QxwsRunner.h"
#include "ServerProcess.h"
#include "TestServers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace qx::test {
namespace {

// One TLS site serves the suite; it demands a client certificate signed by the test authority and
// answers with that certificate's subject, so a run that presented the test certificate prints its
// user name.
class QxwsCertificates : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    site = std::make_unique<NginxTlsSites>(std::vector<NginxSite>{
        NginxSite{TlsCert::Good, "TLSv1.2 TLSv1.3", "",
                  "ssl_client_certificate " + TestCertificates::Get().ca +
                      ";\n    ssl_verify_client on;\n"
                      "    location / { return 200 \"hello $ssl_client_s_dn\\n\"; }"}});
  }
  static void TearDownTestSuite() { site.reset(); }

  // Writes passphrase plus a newline to a fixed file in this test's folder and returns the path; a
  // second call would overwrite the first.
  std::string PassphraseFile(const std::string& passphrase) {
    const std::string path = dir.File("passphrase");
    std::ofstream(path) << passphrase << "\n";
    return path;
  }

  static inline std::unique_ptr<NginxTlsSites> site;
  // Unsets SSL_CERT_FILE for each test, so an inherited certificate file cannot make the site
  // trusted.
  ScopedEnv noCa{"SSL_CERT_FILE", std::nullopt};
  const TestCertificates& certs = TestCertificates::Get();
  TempDir dir;
};

TEST_F(QxwsCertificates, ClientCertAndCacertGetThePage) {
  struct Case {
    const char* what;
    std::vector<std::string> options;
  };
  // Three ways to hand over the same certificate; each must reach the page and show the test
  // user's name from the certificate subject.
  const Case cases[] = {
      {"PKCS#12 with its passphrase file",
       {"--client-cert", certs.clientP12, "--cert-password-file",
        PassphraseFile(kClientPassphrase)}},
      {"PEM and key", {"--client-cert", certs.clientCert, "--client-key", certs.clientKey}},
      {"PEM with its key", {"--client-cert", certs.clientBoth}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {"get", site->Url(0, "/"), "--cacert", certs.ca};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Outcome run = RunQxws(args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("hello"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Quorvex Test User"), std::string::npos) << run.out;
  }
}

// Each case expects its own message on standard error, with no terminal to ask on.
TEST_F(QxwsCertificates, WhatIsMissingIsSaid) {
  const std::string missing = dir.File("none.p12");
  struct Case {
    const char* what;
    std::vector<std::string> options;
    int exitCode;
    std::string said;
  };
  // Exit 1 marks a failed attempt and exit 2 a usage error, as for a key given without a
  // certificate; the missing-file case only expects its path in the message.
  const Case cases[] = {
      {"no certificate",
       {"--cacert", certs.ca},
       1,
       "wants a client certificate; give --client-cert FILE"},
      {"no --cacert: the certificate question is cancelled",
       {"--client-cert", certs.clientBoth},
       1,
       "The operation was canceled by the user."},
      {"wrong passphrase",
       {"--cacert", certs.ca, "--client-cert", certs.clientP12, "--cert-password-file",
        PassphraseFile("not-it")},
       1,
       "The passphrase does not open the client certificate file \"" + certs.clientP12 + "\""},
      {"no such file", {"--client-cert", missing}, 1, missing},
      {"a key without a certificate",
       {"--client-key", certs.clientKey},
       2,
       "--client-key needs --client-cert"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {"get", site->Url(0, "/")};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Outcome run = RunQxws(args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    // Checked for every case, so no message may echo the wrong passphrase.
    EXPECT_EQ(run.err.find("not-it"), std::string::npos) << run.err;
  }
}

// servers add stores the entry's certificate, and the later get names only the list, so it must
// present that certificate itself; in the second case the copy is deleted after adding, so the get
// must fail naming the file it cannot read.
TEST_F(QxwsCertificates, GetWithAServerListUsesTheEntrysCertificate) {
  const std::string list = dir.File("wms.xml");
  const std::string gone = dir.File("gone.pem");
  std::filesystem::copy_file(certs.clientBoth, gone);
  struct Case {
    const char* what;
    std::string certificate;
    int exitCode;
    std::string said;
  };
  const Case cases[] = {
      {"a PEM file with its key", certs.clientBoth, 0, ""},
      {"a file removed since it was added", gone, 1,
       "The client certificate file \"" + gone + "\" cannot be read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts without a list file, so add creates one with a single entry.
    std::filesystem::remove(list);
    const Outcome added =
        RunQxws({"servers", "wms", list, "add", site->Url(0, "/"), "--description",
                 "Organisation maps", "--client-cert", c.certificate});
    ASSERT_EQ(added.exitCode, 0) << added.err;
    if (c.certificate == gone) std::filesystem::remove(gone);
    const Outcome run = RunQxws(
        {"get", site->Url(0, "/maps"), "--server-list", "wms:" + list, "--cacert", certs.ca});
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    if (c.exitCode == 0) {
      EXPECT_NE(run.out.find("Quorvex Test User"), std::string::npos) << run.out;
    } else {
      EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    }
  }
}

TEST_F(QxwsCertificates, OnATerminalTheCertificateAndItsPassphraseAreAsked) {
  TerminalSession t({"get", site->Url(0, "/"), "--cacert", certs.ca});
  // The prompt line ends in \r\n because output on a terminal turns each newline into CR LF.
  ASSERT_TRUE(t.Expect("The server 127.0.0.1:" + std::to_string(site->Port(0)) +
                       " asks for a client certificate.\r\n"))
      << t.Shown();
  ASSERT_TRUE(t.Expect("Certificate file, PEM or PKCS#12 (empty to cancel): ")) << t.Shown();
  t.Type(certs.clientP12 + "\n");
  ASSERT_TRUE(t.Expect("Key file (Enter if the key is in the certificate file): ")) << t.Shown();
  // An empty answer keeps the key from the PKCS#12 file itself.
  t.Type("\n");
  ASSERT_TRUE(t.Expect("Passphrase of " + certs.clientP12 + " (Enter if it has none): "))
      << t.Shown();
  t.Type(std::string(kClientPassphrase) + "\n");
  EXPECT_EQ(t.Finish(), 0) << t.Shown();
  EXPECT_NE(t.Shown().find("Quorvex Test User"), std::string::npos) << t.Shown();
  // The typed passphrase must not appear in what the terminal showed, so typing it must not echo.
  EXPECT_EQ(t.Shown().find(kClientPassphrase), std::string::npos) << t.Shown();
}

} // namespace
} // namespace qx::test
