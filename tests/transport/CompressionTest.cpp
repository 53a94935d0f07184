// Compressed answers from nginx with gzip, switched on for the process as a
// host does without a registry file: the transport's own sessions then offer
// them and write the decoded bytes; a value under the host's key turns the
// offer off again; a caller's session keeps to the bytes as sent unless it
// asks for decoding; a broken coding fails the exchange.

#include "NginxFolderServer.h"
#include "ScopedHostSettings.h"
#include "TestServers.h"
#include "TransportTestSupport.h"

#include <quorvex/frame/HostDefaults.h>
#include <quorvex/platform/Internet.h>
#include <quorvex/platform/LastError.h>
#include <quorvex/platform/ProgressHandler.h>
#include <quorvex/xmldoc/QXXmlDocument.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

using namespace qx::test;
namespace fs = std::filesystem;

namespace {

// A GML-like document that compresses well, as real ones do.
std::string Features(int count) {
  // Entries vary only in their numbers, e.g. i = 3 gives Area 21.5, so the text compresses well.
  std::string text = "<?xml version=\"1.0\"?>\n<FeatureCollection>\n";
  for (int i = 0; i < count; ++i)
    text += "  <Feature id=\"f" + std::to_string(i) + "\"><Name>Parcel " + std::to_string(i) +
            "</Name><Area>" + std::to_string(i * 7 % 1000) + ".5</Area></Feature>\n";
  return text + "</FeatureCollection>\n";
}

class CompressionTest : public ::testing::Test {
protected:
  // Set up once for the whole suite: one folder, one nginx and one document shared by all tests.
  static void SetUpTestSuite() {
    root = std::make_unique<TempDir>();
    ::chmod(root->Path().c_str(), 0755);
    document = Features(5000);
    WriteFile(root->File("doc.xml"), document);
    // Sent as it is by gzip_static, with its length.
    WriteFile(root->File("static.xml"), document);
    // -k keeps static.xml beside the new static.xml.gz, -n leaves out name and timestamp, -9 asks
    // for the strongest compression.
    ASSERT_EQ(0, std::system(("gzip -kn9 " + root->File("static.xml")).c_str()));
    // A gzip header and then no deflate data that makes sense.
    WriteFile(root->File("broken.xml"), document);
    WriteFile(root->File("broken.xml.gz"),
              std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10) +
                  std::string(4000, '\xfe'));
    nginx = std::make_unique<NginxFolderServer>(root->Path());
  }
  static void TearDownTestSuite() {
    nginx.reset();
    root.reset();
  }
  void SetUp() override {
    ClearReports();
    // Notes how many log lines exist, so LastLogLine reads only this test's requests.
    logged = nginx->Log().size();
    // Turns the compression offer on for the process; TearDown's QXResetHostDefaults undoes it.
    ASSERT_TRUE(QXSetHostDefaultNumber(L"AcceptCompression", 1));
  }
  void TearDown() override {
    QXResetHostDefaults();
    ClearReports();
  }

  static WebCommunicatePtr Open(const std::string& path, CInternetSession* session = nullptr) {
    // A null session lets the transport make its own.
    return WebCommunicatePtr(WebCommunicate::Create(nginx->WUrl(path).c_str(), session, true));
  }
  // The log line of the next request since the last call.
  NginxLogLine LastLogLine() {
    // Each call moves one line further, so successive calls follow successive requests; with no
    // new line every field is empty.
    const auto lines = nginx->Log(++logged);
    return lines.empty() ? NginxLogLine{} : lines.back();
  }

  static inline std::unique_ptr<TempDir> root;
  static inline std::unique_ptr<NginxFolderServer> nginx;
  static inline std::string document;
  std::size_t logged = 0;
  TempDir out;
};

TEST_F(CompressionTest, TheTransportsOwnSessionGetsTheDecodedBytes) {
  auto web = Open("/doc.xml");
  ASSERT_TRUE(web);
  const std::string target = out.File("doc.xml");
  ASSERT_TRUE(web->GetToFile(L"", Widen(target).c_str(), nullptr, nullptr));
  EXPECT_EQ(document, ReadFile(target));
  const auto line = LastLogLine();
  EXPECT_NE(std::string::npos, line.acceptEncoding.find("gzip"));
  EXPECT_EQ("gzip", line.contentEncoding);
  // The bytes sent must be less than a third of the document.
  EXPECT_LT(line.bytesSent * 3, static_cast<long long>(document.size()));
  EXPECT_TRUE(Reports().empty());
}

TEST_F(CompressionTest, TheHostCanTurnTheOfferOff) {
  // A 0 under the host's key overrides the default of 1 set in SetUp.
  ScopedHostSettings settings{RegDword("AcceptCompression", 0)};
  auto web = Open("/doc.xml");
  ASSERT_TRUE(web);
  const std::string target = out.File("doc.xml");
  ASSERT_TRUE(web->GetToFile(L"", Widen(target).c_str(), nullptr, nullptr));
  EXPECT_EQ(document, ReadFile(target));
  const auto line = LastLogLine();
  EXPECT_EQ("", line.acceptEncoding);
  EXPECT_EQ("", line.contentEncoding);
  // The whole document went out uncompressed.
  EXPECT_EQ(static_cast<long long>(document.size()), line.bytesSent);
}

TEST_F(CompressionTest, ACallersSessionDecodesOnlyWhenItAsks) {
  CInternetSession session(L"qx-test");
  // Starts at 7, so the query must overwrite it.
  DWORD value = 7;
  ASSERT_TRUE(session.QueryOption(INTERNET_OPTION_HTTP_DECODING, value));
  // A caller's session has decoding off by default.
  EXPECT_EQ(0u, value);
  const std::string target = out.File("doc.xml");
  {
    auto web = Open("/doc.xml", &session);
    ASSERT_TRUE(web);
    ASSERT_TRUE(web->GetToFile(L"", Widen(target).c_str(), nullptr, nullptr));
    EXPECT_EQ(document, ReadFile(target));
    EXPECT_EQ("", LastLogLine().acceptEncoding);
  }
  ASSERT_TRUE(session.SetOption(INTERNET_OPTION_HTTP_DECODING, DWORD{TRUE}));
  ASSERT_TRUE(session.QueryOption(INTERNET_OPTION_HTTP_DECODING, value));
  EXPECT_EQ(1u, value);
  {
    auto web = Open("/doc.xml", &session);
    ASSERT_TRUE(web);
    ASSERT_TRUE(web->GetToFile(L"", Widen(target).c_str(), nullptr, nullptr));
    EXPECT_EQ(document, ReadFile(target));
    // With decoding on, gzip arrives and the file still holds the decoded document.
    EXPECT_EQ("gzip", LastLogLine().contentEncoding);
  }
  // The option is a 4-byte value.
  char wide[8] = {1};
  // An 8-byte buffer is refused, with the bad-length error left as the last error.
  EXPECT_FALSE(session.SetOption(INTERNET_OPTION_HTTP_DECODING, wide, sizeof wide));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INTERNET_BAD_OPTION_LENGTH), GetLastError());
}

TEST_F(CompressionTest, ABrokenCodingFailsWithAReportAndKeepsNothing) {
  TempDir cache;
  // Points the response cache at a temporary folder, so the test can check nothing was stored.
  ScopedHostSettings settings{RegText("ResponseCache", cache.File("cache"))};
  auto web = Open("/broken.xml");
  ASSERT_TRUE(web);
  const std::string target = out.File("broken.xml");
  WebCommunicate::eRequestStatus status = WebCommunicate::RequestSucceeded;
  EXPECT_FALSE(web->GetToFile(L"", Widen(target).c_str(), nullptr, &status));
  EXPECT_EQ(WebCommunicate::RequestFailed, status);
  EXPECT_FALSE(fs::exists(target));
  auto reports = Reports();
  ASSERT_EQ(1u, reports.size());
  EXPECT_EQ(4, reports[0].code);
  ClearReports();
  QXXmlDocument* response = nullptr;
  // A second exchange on the same object fails the same way, again with one report.
  EXPECT_FALSE(web->GetDocument(L"", response, nullptr, &status));
  EXPECT_EQ(nullptr, response);
  EXPECT_EQ(1u, Reports().size());
  EXPECT_TRUE(FilesIn(cache.File("cache")).empty());
}

std::vector<QXProgress> g_received;
// Keeps only receiving events and answers 0, so it never cancels.
int RecordReceived(const QXProgress* progress, void*) {
  if (progress->direction == QXProgressReceiving) g_received.push_back(*progress);
  return 0;
}

TEST_F(CompressionTest, ProgressCountsTheBytesOnTheWire) {
  // gzip_static sends the .gz file as it is, so its size on disk is the body size on the wire.
  const auto compressed = static_cast<std::int64_t>(fs::file_size(root->File("static.xml.gz")));
  g_received.clear();
  QXSetProgressCancelHandler(RecordReceived, nullptr);
  auto web = Open("/static.xml");
  ASSERT_TRUE(web);
  const std::string target = out.File("static.xml");
  const bool ok = web->GetToFile(L"", Widen(target).c_str(), nullptr, nullptr);
  // Empties the slot before any assertion can leave the test early.
  QXSetProgressHandler(nullptr, nullptr);
  ASSERT_TRUE(ok);
  EXPECT_EQ(document, ReadFile(target));
  ASSERT_FALSE(g_received.empty());
  // Totals and counts match the compressed size, not the decoded length of the document.
  EXPECT_EQ(compressed, g_received.back().bytesTotal);
  EXPECT_EQ(static_cast<std::uint64_t>(compressed), g_received.back().bytesDone);
  for (const auto& seen : g_received)
    EXPECT_LE(seen.bytesDone, static_cast<std::uint64_t>(compressed));
}

} // namespace
