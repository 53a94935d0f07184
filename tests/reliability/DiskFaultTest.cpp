// Failing disks met by the transport: a response file that cannot be
// written, a request file that is gone, a temporary folder that takes no
// files. Each exchange ends with false and one report, and no file of its
// own stays behind.

#include "FileSizeLimit.h"
#include "TestServers.h"
#include "transport/TransportTestSupport.h"

#include "frame/ModuleErrors.h"

#include <quorvex/platform/WinTypes.h>
#include <quorvex/transport/WebCommunicate.h>
#include <quorvex/xmldoc/QXXmlDocument.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>

#include <sys/resource.h>

using namespace qx::test;

namespace {

std::wstring AccessText(DWORD code, const std::wstring& url) {
  return L"The following error was issued while attempting to access the server (" + url + L"): " +
         FormatSystemText(code) + L"\n";
}

Route BigXml() {
  Route route;
  route.path = "/svc";
  route.headers = {{"Content-Type", "text/xml"}};
  route.bodySize = 200000;
  return route;
}

class DiskFaults : public ServerTest {
protected:
  void SetUp() override {
    ServerTest::SetUp();
    server->SetRoutes({BigXml()});
  }
  TempDir dir;
};

// GetToFile and PostFile with the caller's files.
struct FileCase {
  const char* name;
  // Prepares the fault in `dir`; gives the request file (empty: a GET) and
  // the response file.
  std::function<std::pair<std::string, std::string>(const TempDir& dir)> prepare;
  DWORD error;
  bool limitFileSize = false;
};

class ExchangeFileFaults : public DiskFaults, public ::testing::WithParamInterface<FileCase> {};

TEST_P(ExchangeFileFaults, FailWithOneReportAndLeaveNoResponseFile) {
  const auto& c = GetParam();
  auto web = Open();
  ASSERT_TRUE(web);
  const auto [request, response] = c.prepare(dir);
  WebCommunicate::eRequestStatus status = WebCommunicate::RequestSucceeded;
  bool ok = true;
  {
    std::unique_ptr<FileSizeLimit> limit(c.limitFileSize ? new FileSizeLimit(4096) : nullptr);
    ok = request.empty()
             ? web->GetToFile(L"", Widen(response).c_str(), nullptr, &status)
             : web->PostFile(Widen(request).c_str(), Widen(response).c_str(), nullptr, &status);
  }
  EXPECT_FALSE(ok);
  EXPECT_EQ(WebCommunicate::RequestFailed, status);
  const auto reports = Reports();
  ASSERT_EQ(1u, reports.size());
  EXPECT_EQ(AccessText(c.error, server->WUrl("/svc")), reports[0].text);
  EXPECT_FALSE(std::filesystem::exists(response));
  // The object stays usable.
  ClearReports();
  EXPECT_TRUE(web->GetToFile(L"", Widen(dir.File("again.xml")).c_str(), nullptr, &status));
  EXPECT_EQ(200000u, std::filesystem::file_size(dir.File("again.xml")));
}

INSTANTIATE_TEST_SUITE_P(
    Files, ExchangeFileFaults,
    ::testing::Values(FileCase{"ResponseBeyondTheFileSizeLimit",
                               [](const TempDir& d) {
                                 return std::pair{std::string(), d.File("answer.xml")};
                               },
                               ERROR_DISK_FULL, true},
                      FileCase{"ResponseFolderVanished",
                               [](const TempDir& d) {
                                 std::filesystem::create_directory(d.File("gone"));
                                 std::filesystem::remove(d.File("gone"));
                                 return std::pair{std::string(), d.File("gone/answer.xml")};
                               },
                               ERROR_PATH_NOT_FOUND},
                      FileCase{"RequestFileVanished",
                               [](const TempDir& d) {
                                 WriteFile(d.File("request.xml"), "<request/>");
                                 std::filesystem::remove(d.File("request.xml"));
                                 return std::pair{d.File("request.xml"), d.File("answer.xml")};
                               },
                               ERROR_FILE_NOT_FOUND},
                      FileCase{"RequestFolderVanished",
                               [](const TempDir& d) {
                                 std::filesystem::create_directory(d.File("gone"));
                                 WriteFile(d.File("gone/request.xml"), "<request/>");
                                 std::filesystem::remove_all(d.File("gone"));
                                 return std::pair{d.File("gone/request.xml"), d.File("answer.xml")};
                               },
                               ERROR_PATH_NOT_FOUND}),
    [](const auto& info) { return std::string(info.param.name); });

// The documents' own temporary files when the disk fails under them.
TEST_F(DiskFaults, DocumentsBeyondTheFileSizeLimitLeaveNoTemporaryFile) {
  TempDir tmp;
  ScopedEnv tmpdir("TMPDIR", tmp.Path());
  auto web = Open();
  ASSERT_TRUE(web);
  std::unique_ptr<QXXmlDocument> request(QXXmlDocument::Create());
  std::unique_ptr<QXXmlNode> root(request->CreateRootElement(L"request", L" /"));
  for (const bool post : {false, true}) {
    SCOPED_TRACE(post ? "PostDocument" : "GetDocument");
    ClearReports();
    QXXmlDocument* response = reinterpret_cast<QXXmlDocument*>(1);
    WebCommunicate::eRequestStatus status = WebCommunicate::RequestSucceeded;
    bool ok = true;
    {
      FileSizeLimit limit(4096);
      ok = post ? web->PostDocument(request.get(), response, nullptr, &status)
                : web->GetDocument(L"", response, nullptr, &status);
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(nullptr, response);
    EXPECT_EQ(WebCommunicate::RequestFailed, status);
    const auto reports = Reports();
    ASSERT_EQ(1u, reports.size());
    EXPECT_EQ(AccessText(ERROR_DISK_FULL, server->WUrl("/svc")), reports[0].text);
    EXPECT_TRUE(FilesIn(tmp.Path()).empty());
  }
}

// A temporary folder where no file can be made (/proc takes none, whoever
// asks): the exchange fails, reported, and nothing is left anywhere.
TEST_F(DiskFaults, TemporaryFolderThatTakesNoFiles) {
  ScopedEnv tmpdir("TMPDIR", std::string("/proc"));
  auto web = Open();
  ASSERT_TRUE(web);
  QXXmlDocument* response = reinterpret_cast<QXXmlDocument*>(1);
  WebCommunicate::eRequestStatus status = WebCommunicate::RequestSucceeded;
  EXPECT_FALSE(web->GetDocument(L"", response, nullptr, &status));
  EXPECT_EQ(nullptr, response);
  EXPECT_EQ(WebCommunicate::RequestFailed, status);
  EXPECT_EQ(1u, Reports().size());

  // A request document that cannot be saved ends the post before anything
  // is sent, with the status alone.
  ClearReports();
  server->ClearLog();
  std::unique_ptr<QXXmlDocument> request(QXXmlDocument::Create());
  std::unique_ptr<QXXmlNode> root(request->CreateRootElement(L"request", L" /"));
  status = WebCommunicate::RequestSucceeded;
  EXPECT_FALSE(web->PostDocument(request.get(), response, nullptr, &status));
  EXPECT_EQ(nullptr, response);
  EXPECT_EQ(WebCommunicate::RequestFailed, status);
  EXPECT_TRUE(server->Requests().empty());
}

} // namespace
