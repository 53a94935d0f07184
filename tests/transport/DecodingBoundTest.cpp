// Compressed answers that cost the sender little and the receiver much, with
// compression switched on: a body that decodes to far more than it weighs,
// or that stacks codings, is refused with a report and leaves nothing behind;
// a large body that compresses as documents do is not.

#include "TestServers.h"
#include "TransportTestSupport.h"

#include <quorvex/frame/HostDefaults.h>
#include <quorvex/xmldoc/QXXmlDocument.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace qx::test;
namespace fs = std::filesystem;

namespace {

// A sanitizer's allocator keeps freed memory in quarantine and maps shadow
// memory beside it: the resident size then says nothing of what we hold.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kResidentSizeMeansOurs = false;
#else
constexpr bool kResidentSizeMeansOurs = true;
#endif

// The peak resident size since the last reset, in bytes.
long long PeakResidentBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atoll(line.c_str() + 6) * 1024;
  return -1;
}

void ResetPeakResident() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

void Shell(const std::string& command) {
  ASSERT_EQ(0, std::system(command.c_str())) << command;
}

class DecodingBoundTest : public ServerTest {
protected:
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    files = std::make_unique<TempDir>();
    // 256 MiB of zeros in about 256 KiB.
    Shell("head -c 268435456 /dev/zero | gzip -9 > " + files->File("bomb.gz"));
    // Three codings stacked, each of them gzip.
    Shell("printf '<a/>' | gzip | gzip | gzip > " + files->File("stacked.gz"));
    std::string document = "<?xml version=\"1.0\"?>\n<FeatureCollection>\n";
    for (int i = 0; i < 200000; ++i)
      document += "  <Feature id=\"f" + std::to_string(i) + "\"><Name>Parcel " +
                  std::to_string(i * 7919 % 100003) + "</Name></Feature>\n";
    document += "</FeatureCollection>\n";
    WriteFile(files->File("features.xml"), document);
    Shell("gzip -kn " + files->File("features.xml"));
  }
  static void TearDownTestSuite() {
    files.reset();
    ServerTest::TearDownTestSuite();
  }
  void SetUp() override {
    ServerTest::SetUp();
    ASSERT_TRUE(QXSetHostDefaultNumber(L"AcceptCompression", 1));
  }
  void TearDown() override {
    QXResetHostDefaults();
    ServerTest::TearDown();
  }

  static void Serve(const std::string& file, const std::string& coding) {
    Route route;
    route.path = "/svc";
    route.headers = {{"Content-Type", "text/xml"}, {"Content-Encoding", coding}};
    route.bodyFile = files->File(file);
    server->SetRoutes({route});
  }

  // Files left in `folder` that are larger than a few MiB.
  static std::vector<std::string> LargeFiles(const std::string& folder) {
    std::vector<std::string> large;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
      if (entry.is_regular_file() && entry.file_size() > (std::uint64_t{4} << 20))
        large.push_back(entry.path().string());
    return large;
  }

  static inline std::unique_ptr<TempDir> files;
  TempDir out;
  TempDir tmp;
  ScopedEnv tmpdir{"TMPDIR", tmp.Path()};
};

TEST_F(DecodingBoundTest, ABombIsRefusedCheaplyAndLeavesNothing) {
  Serve("bomb.gz", "gzip");
  const std::string target = out.File("answer.xml");
  WriteFile(target, "the user's copy");
  for (const bool document : {false, true}) {
    SCOPED_TRACE(document ? "GetDocument" : "GetToFile");
    ClearReports();
    auto web = Open();
    ASSERT_TRUE(web);
    ResetPeakResident();
    const long long before = PeakResidentBytes();
    WebCommunicate::eRequestStatus status = WebCommunicate::RequestSucceeded;
    if (document) {
      QXXmlDocument* response = nullptr;
      EXPECT_FALSE(web->GetDocument(L"", response, nullptr, &status));
      EXPECT_EQ(nullptr, response);
    } else {
      EXPECT_FALSE(web->GetToFile(L"", Widen(target).c_str(), nullptr, &status));
    }
    const long long growth = PeakResidentBytes() - before;
    if (kResidentSizeMeansOurs) {
      EXPECT_LT(growth, 64LL << 20);
    }
    EXPECT_EQ(WebCommunicate::RequestFailed, status);
    const auto reports = Reports();
    ASSERT_EQ(1u, reports.size());
    EXPECT_EQ(4, reports[0].code);
    EXPECT_NE(std::wstring::npos, reports[0].text.find(L"refused as a decompression bomb"))
        << reports[0].text;
    EXPECT_EQ("the user's copy", ReadFile(target));
    EXPECT_TRUE(LargeFiles(out.Path()).empty());
    EXPECT_TRUE(LargeFiles(tmp.Path()).empty());
  }
}

TEST_F(DecodingBoundTest, MoreThanTwoCodingsAreRefused) {
  Serve("stacked.gz", "gzip, gzip, gzip");
  auto web = Open();
  ASSERT_TRUE(web);
  EXPECT_FALSE(web->GetToFile(L"", Widen(out.File("answer.xml")).c_str(), nullptr, nullptr));
  const auto reports = Reports();
  ASSERT_EQ(1u, reports.size());
  EXPECT_EQ(4, reports[0].code);
  EXPECT_NE(std::wstring::npos, reports[0].text.find(L"more than two content codings"));
  EXPECT_FALSE(fs::exists(out.File("answer.xml")));
}

TEST_F(DecodingBoundTest, ALargeDocumentThatCompressesWellArrivesWhole) {
  Serve("features.xml.gz", "gzip");
  auto web = Open();
  ASSERT_TRUE(web);
  const std::string target = out.File("features.xml");
  EXPECT_TRUE(web->GetToFile(L"", Widen(target).c_str(), nullptr, nullptr));
  EXPECT_EQ(ReadFile(files->File("features.xml")), ReadFile(target));
  EXPECT_TRUE(Reports().empty());
}

} // namespace
