// Location-service credentials: the password of a request header or of
// Authenticate's query never shows in a report or the last error text, and a
// request file that carries it is removed after the exchange, failed or not.

#include "RawServer.h"
#include "TestServers.h"
#include "internet/TraceRecorder.h"
#include "transport/TransportTestSupport.h"

#include <quorvex/platform/ProgressHandler.h>
#include <quorvex/xls/OrvantaXmlUtil.h>
#include <quorvex/xmldoc/QXXmlDocument.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace qx::test;

namespace {

constexpr wchar_t kPassword[] = L"xls-SECRET-5521";

void ExpectNoSecretShown(WebCommunicate& web) {
  for (const auto& report : Reports())
    EXPECT_EQ(std::wstring::npos, report.text.find(L"SECRET")) << report.text;
  EXPECT_EQ(std::wstring::npos, std::wstring(web.GetLastErrorText()).find(L"SECRET"));
}

class XlsSecrets : public ::testing::TestWithParam<const char*> {
protected:
  static void SetUpTestSuite() { server = std::make_unique<RawServer>(); }
  static void TearDownTestSuite() { server.reset(); }
  void SetUp() override { ClearReports(); }
  void TearDown() override { ClearReports(); }

  WebCommunicatePtr Open() const {
    WebCommunicatePtr web(WebCommunicate::Create(server->WUrl(GetParam()).c_str(), nullptr, true));
    if (web) web->SetTimeouts({5, 1, 1});
    return web;
  }

  static inline std::unique_ptr<RawServer> server;
  TempDir tmp;
  ScopedEnv tmpdir{"TMPDIR", tmp.Path()};
};

TEST_P(XlsSecrets, RequestHeaderPasswordIsNeitherShownNorLeftOnDisk) {
  auto web = Open();
  ASSERT_TRUE(web);
  std::unique_ptr<OrvantaXmlUtil> util(OrvantaXmlUtil::Create());
  ASSERT_TRUE(util);
  std::unique_ptr<QXXmlDocument> request(QXXmlDocument::Create());
  QXXmlNode* xlsRaw = nullptr;
  ASSERT_TRUE(util->CreateRequestEnvelope(request.get(), &xlsRaw));
  std::unique_ptr<QXXmlNode> xls(xlsRaw);
  ASSERT_TRUE(util->AddRequestHeader(request.get(), xls.get(), L"ann", kPassword));
  QXXmlDocument* response = nullptr;
  EXPECT_FALSE(web->PostDocument(request.get(), response, nullptr, nullptr));
  EXPECT_EQ(nullptr, response);
  EXPECT_EQ(1u, Reports().size());
  ExpectNoSecretShown(*web);
  EXPECT_TRUE(FilesIn(tmp.Path()).empty());
}

TEST_P(XlsSecrets, AuthenticatePasswordIsNotShown) {
  auto web = Open();
  ASSERT_TRUE(web);
  TraceRecorder trace;
  std::vector<std::string> progressUrls;
  const auto keepUrl = [](const QXProgress* p, void* urls) {
    static_cast<std::vector<std::string>*>(urls)->push_back(p->url);
  };
  QXSetProgressHandler(keepUrl, &progressUrls);
  // Authenticate reads the answer's status only: a body cut short after a
  // 200 head still counts as an answer.
  const bool headArrives = std::string(GetParam()) == "reset_mid_body";
  WebCommunicate::eRequestStatus status = WebCommunicate::RequestSucceeded;
  EXPECT_EQ(headArrives, OrvantaXmlUtil::Authenticate(web.get(), L"ann", kPassword, &status));
  EXPECT_EQ(headArrives ? WebCommunicate::RequestSucceeded : WebCommunicate::RequestFailed, status);
  QXSetProgressHandler(nullptr, nullptr);
  EXPECT_EQ(headArrives ? 0u : 1u, Reports().size());
  ExpectNoSecretShown(*web);
  EXPECT_TRUE(FilesIn(tmp.Path()).empty());
  // Neither the trace (request line, redirects, the exchange's URL) nor the
  // progress handler sees it.
  EXPECT_FALSE(trace.events.empty());
  std::string shown = trace.AllText();
  for (const auto& url : progressUrls)
    shown += "\n" + url;
  EXPECT_EQ(std::string::npos, shown.find("SECRET")) << shown;
}

INSTANTIATE_TEST_SUITE_P(Servers, XlsSecrets,
                         ::testing::Values("reset_mid_body", "stall_before_head", "not_http",
                                           "redirect_loop", "close_before_answer"));

} // namespace
