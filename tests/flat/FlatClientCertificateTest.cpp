// A C host's prompt handler picking a client certificate through the flat
// interface: 12044 from the send, QXErrorDlg answered by the handler, and
// the report that names a file that cannot be used.

#include "NginxTlsSites.h"
#include "servers/OwnedHandles.h"
#include "servers/TestServers.h"

#include <quorvex/flat/QXFlat.h>
#include <quorvex/platform/Internet.h>
#include <quorvex/platform/PromptHandler.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace qx::test;

// What a C host keeps for its handler.
struct CertificateChoice {
  const char* file;
  const char* passphrase;
  int questions;
};

// Has C linkage for the flat interface. Prompts other than a client-certificate question are
// cancelled; otherwise the file and passphrase kept by the host are copied into the prompt's
// buffers, the question is counted and the prompt accepted.
extern "C" int AnswerWithCertificate(QXPrompt* prompt, void* data) {
  auto* choice = static_cast<CertificateChoice*>(data);
  QXClientCertificatePrompt* question = QXGetClientCertificatePrompt(prompt);
  if (!question) return QXPromptCancel;
  ++choice->questions;
  std::strncpy(question->certificateFile, choice->file, question->certificateFileSize - 1);
  std::strncpy(question->passphrase, choice->passphrase, question->passphraseSize - 1);
  return QXPromptAccept;
}

TEST(FlatClientCertificates, TheHandlersFileAnswers12044OrIsReportedByName) {
  TrustTestCa trust;
  // Unsets https_proxy so the local site is reached directly.
  ScopedEnv noProxy("https_proxy", std::nullopt);
  // The site demands a client certificate issued by the test CA and answers "flat ok" to one that
  // passes.
  NginxTlsSites site({NginxSite{TlsCert::Good, "TLSv1.2 TLSv1.3", "",
                                "ssl_client_certificate " + TestCertificates::Get().ca +
                                    ";\n    ssl_verify_client on;\n"
                                    "    location / { return 200 \"flat ok\"; }"}});
  const std::string p12 = TestCertificates::Get().clientP12;
  // The first answer carries a wrong passphrase.
  CertificateChoice choice{p12.c_str(), "wrong", 0};
  QXSetPromptHandler(AnswerWithCertificate, &choice);
  SessionHandle session(QXCreateSession("qx-test"));
  ConnectionHandle connection(
      QXGetHttpConnection(session.get(), "127.0.0.1", static_cast<uint16_t>(site.Port(0))));
  RequestHandle request(QXOpenRequestFull(connection.get(), QXVerbGet, "/", nullptr, 1, nullptr,
                                          INTERNET_FLAG_SECURE | INTERNET_FLAG_EXISTING_CONNECT));
  ASSERT_TRUE(request);
  QXClearErrors();
  // Without a certificate the send fails with 12044.
  EXPECT_FALSE(QXSendSimpleRequest(request.get(), 0));
  EXPECT_EQ(QXGetErrorCode(), ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED);

  QXClearErrors();
  // QXErrorDlg asks the handler; the wrong passphrase makes it answer ERROR_INVALID_PASSWORD and
  // file a report that quotes the file's path but not the passphrase.
  EXPECT_EQ(QXErrorDlg(request.get(), ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED),
            ERROR_INVALID_PASSWORD);
  const std::string report = QXGetErrorMessage();
  EXPECT_NE(report.find("\"" + p12 + "\""), std::string::npos) << report;
  EXPECT_EQ(report.find("wrong"), std::string::npos) << report;

  choice.passphrase = kClientPassphrase;
  // With the right passphrase the send still fails first; the dialog then answers FORCE_RETRY, the
  // retry gets 200, and the handler has been asked once per dialog, twice in all.
  EXPECT_FALSE(QXSendSimpleRequest(request.get(), 0));
  EXPECT_EQ(QXErrorDlg(request.get(), ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED),
            ERROR_INTERNET_FORCE_RETRY);
  ASSERT_TRUE(QXSendSimpleRequest(request.get(), 0));
  uint32_t status = 0;
  ASSERT_TRUE(QXQueryInfoStatusCode(request.get(), &status));
  EXPECT_EQ(status, 200u);
  EXPECT_EQ(choice.questions, 2);
  QXSetPromptHandler(nullptr, nullptr);
  QXClearErrors();
}

} // namespace
