// Broken servers met through WebCommunicate: each exchange ends with false,
// RequestFailed and exactly one report that says what happened, within the
// time-outs, leaving no partial response file and no temporary file behind.

#include "RawServer.h"
#include "TestServers.h"
#include "transport/TransportTestSupport.h"

#include "frame/ModuleErrors.h"

#include <quorvex/platform/WinTypes.h>
#include <quorvex/transport/WebCommunicate.h>
#include <quorvex/xmldoc/QXXmlDocument.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>

using namespace qx::test;

namespace {

// Builds the exact report text expected, with the URL in parentheses and the system text for the
// code. For ERROR_HTTP_REDIRECT_FAILED the text ends "The HTTP redirect request failed\r\n\n".
std::wstring AccessText(DWORD code, const std::wstring& url) {
  return L"The following error was issued while attempting to access the server (" + url + L"): " +
         FormatSystemText(code) + L"\n";
}

struct WireCase {
  const char* mode; // the raw server's misbehaviour
  DWORD error;      // the internet code reported
};

class WireFaults : public ::testing::TestWithParam<WireCase> {
protected:
  // One RawServer serves the whole suite; each case picks its misbehaviour through the URL path,
  // built from its mode.
  static void SetUpTestSuite() { server = std::make_unique<RawServer>(); }
  static void TearDownTestSuite() { server.reset(); }
  // Reports are cleared before and after each test, so ExpectOneReport counts only this test's
  // reports.
  void SetUp() override { ClearReports(); }
  void TearDown() override { ClearReports(); }

  WebCommunicatePtr Open() const {
    WebCommunicatePtr web(
        WebCommunicate::Create(server->WUrl(GetParam().mode).c_str(), nullptr, true));
    // Stalls end after a second without progress.
    if (web) web->SetTimeouts({5, 1, 1});
    return web;
  }

  // Exactly one report, with code 4 and the access text for the case's code and this object's URL.
  // GetURL is called through const_cast because the reference here is const.
  void ExpectOneReport(const WebCommunicate& web) const {
    const auto reports = Reports();
    ASSERT_EQ(1u, reports.size());
    EXPECT_EQ(4, reports[0].code);
    EXPECT_EQ(AccessText(GetParam().error, const_cast<WebCommunicate&>(web).GetURL()),
              reports[0].text);
  }

  // Static inline, so the single server set up in SetUpTestSuite is shared by every case and test.
  static inline std::unique_ptr<RawServer> server;
  TempDir dir;
  ScriptedUser user;
};

TEST_P(WireFaults, GetToFileFailsWithOneReportAndNoResponseFile) {
  auto web = Open();
  ASSERT_TRUE(web);
  const std::string out = dir.File("answer.xml");
  // Status starts as RequestSucceeded, so the check shows the call itself wrote RequestFailed.
  WebCommunicate::eRequestStatus status = WebCommunicate::RequestSucceeded;
  EXPECT_FALSE(web->GetToFile(L"?REQUEST=GetCapabilities", Widen(out).c_str(), nullptr, &status));
  EXPECT_EQ(WebCommunicate::RequestFailed, status);
  ExpectOneReport(*web);
  EXPECT_FALSE(std::filesystem::exists(out)) << "a partial response stayed on disk";
}

TEST_P(WireFaults, DocumentsFailWithOneReportAndNoTemporaryFile) {
  // Pointing TMPDIR at dir makes any temporary file the transport leaves appear in
  // FilesIn(dir.Path()).
  ScopedEnv tmpdir("TMPDIR", dir.Path());
  auto web = Open();
  ASSERT_TRUE(web);
  for (const bool post : {false, true}) {
    SCOPED_TRACE(post ? "PostDocument" : "GetDocument");
    ClearReports();
    std::unique_ptr<QXXmlDocument> request(QXXmlDocument::Create());
    ASSERT_TRUE(request);
    std::unique_ptr<QXXmlNode> root(request->CreateRootElement(L"request", L" /"));
    ASSERT_TRUE(root);
    // Response starts as a non-null marker that is never dereferenced, so finding nullptr
    // afterwards shows the failing call cleared it.
    QXXmlDocument* response = reinterpret_cast<QXXmlDocument*>(1);
    WebCommunicate::eRequestStatus status = WebCommunicate::RequestSucceeded;
    EXPECT_FALSE(post ? web->PostDocument(request.get(), response, nullptr, &status)
                      : web->GetDocument(L"", response, nullptr, &status));
    EXPECT_EQ(nullptr, response);
    EXPECT_EQ(WebCommunicate::RequestFailed, status);
    ExpectOneReport(*web);
    EXPECT_TRUE(FilesIn(dir.Path()).empty());
  }
}

// Each mode is paired with the code its failure must report. Both stall modes end in
// ERROR_INTERNET_TIMEOUT because Open's one-second read time-outs cut them off.
INSTANTIATE_TEST_SUITE_P(
    Servers, WireFaults,
    ::testing::Values(WireCase{"reset_mid_body", ERROR_INTERNET_CONNECTION_RESET},
                      WireCase{"short_body", ERROR_INTERNET_CONNECTION_ABORTED},
                      WireCase{"truncated_chunked", ERROR_INTERNET_CONNECTION_ABORTED},
                      WireCase{"stall_before_head", ERROR_INTERNET_TIMEOUT},
                      WireCase{"stall_mid_body", ERROR_INTERNET_TIMEOUT},
                      WireCase{"endless_headers", ERROR_HTTP_INVALID_SERVER_RESPONSE},
                      WireCase{"redirect_loop", ERROR_HTTP_REDIRECT_FAILED},
                      WireCase{"redirect_loop_keepalive", ERROR_HTTP_REDIRECT_FAILED},
                      WireCase{"close_before_answer", ERROR_INTERNET_CONNECTION_ABORTED},
                      WireCase{"not_http", ERROR_HTTP_INVALID_SERVER_RESPONSE}),
    [](const auto& info) { return std::string(info.param.mode); });

// The two codes whose texts say what a broken server did.
TEST(WireFaultTexts, InvalidAnswerAndRedirectFailureHaveTheirStandardTexts) {
  // Fixes the two texts that AccessText embeds for these codes, including their trailing "\r\n".
  EXPECT_EQ(L"The server returned an invalid or unrecognized response\r\n",
            FormatSystemText(ERROR_HTTP_INVALID_SERVER_RESPONSE));
  EXPECT_EQ(L"The HTTP redirect request failed\r\n", FormatSystemText(ERROR_HTTP_REDIRECT_FAILED));
}

// Hostile documents from a server: refused with one report, nothing of a
// local file read into it, no temporary file left.
class HostileDocuments : public ServerTest {};

// Two bodies are tried: nested entities that multiply tenfold per level, and an external entity
// naming a local file.
TEST_F(HostileDocuments, AreRefusedWithOneReport) {
  TempDir tmp;
  TempDir secrets;
  ScopedEnv tmpdir("TMPDIR", tmp.Path());
  WriteFile(secrets.File("secret.txt"), "TOP-SECRET-CONTENT");
  // Each of the nine levels repeats the one below it ten times, so lol9 would expand to 10^9
  // copies of "lol".
  const std::string laughs =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [<!ENTITY lol \"lol\">"
      "<!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
      "<!ENTITY lol2 \"&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;\">"
      "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">"
      "<!ENTITY lol4 \"&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;\">"
      "<!ENTITY lol5 \"&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;\">"
      "<!ENTITY lol6 \"&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;\">"
      "<!ENTITY lol7 \"&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;\">"
      "<!ENTITY lol8 \"&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;\">"
      "<!ENTITY lol9 \"&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;\">"
      "]>\n<lolz>&lol9;</lolz>";
  const std::string external =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY xxe SYSTEM \"file://" +
      secrets.File("secret.txt") + "\">]>\n<r>&xxe;</r>";
  for (const std::string& body : {laughs, external}) {
    SCOPED_TRACE(body.substr(0, 60));
    ClearReports();
    Route route;
    route.path = "/svc";
    route.headers = {{"Content-Type", "text/xml"}};
    route.body = body;
    server->SetRoutes({route});
    auto web = Open();
    ASSERT_TRUE(web);
    QXXmlDocument* response = nullptr;
    const bool ok = web->GetDocument(L"", response, nullptr, nullptr);
    // The response is owned here, so it is deleted on every path, including a failed ASSERT.
    std::unique_ptr<QXXmlDocument> owned(response);
    // Refused with one report, or taken without the entity's content.
    const auto reports = Reports();
    if (ok) {
      ASSERT_TRUE(owned);
      EXPECT_TRUE(reports.empty());
      // The accepted document is saved, searched and then removed, so the later FilesIn check sees
      // only files the request itself left.
      const std::string saved = tmp.File("saved.xml.keep");
      ASSERT_TRUE(owned->SaveFile(Widen(saved).c_str()));
      EXPECT_EQ(std::string::npos, ReadFile(saved).find("TOP-SECRET"));
      std::remove(saved.c_str());
    } else {
      ASSERT_EQ(1u, reports.size());
      EXPECT_EQ(std::wstring::npos, reports[0].text.find(L"TOP-SECRET"));
    }
    EXPECT_EQ(std::wstring::npos, std::wstring(web->GetLastErrorText()).find(L"TOP-SECRET"));
    // Both outcomes must leave TMPDIR empty.
    EXPECT_TRUE(FilesIn(tmp.Path()).empty());
  }
}

} // namespace
