// Where a response body lands: a caller's file is replaced only by a whole
// body, a failed transfer leaving the earlier file as it was; the document
// operations' own temporary files keep a body cut short when a keep switch
// asks for it.

#include "ServerProcess.h"
#include "TestServers.h"
#include "TransportTestSupport.h"

#include <quorvex/frame/ErrorFrame.h>
#include <quorvex/platform/File.h>
#include <quorvex/platform/Registry.h>
#include <quorvex/xmldoc/QXXmlDocument.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qx::test {
namespace {

constexpr std::uint64_t kBodySize = 300000;

Route WholeBody() {
  Route r;
  r.path = "/svc";
  r.headers = {{"Content-Type", "text/xml"}};
  r.bodySize = kBodySize;
  return r;
}

Route CutShort() {
  Route r = WholeBody();
  r.dropAfterBytes = 100000;
  return r;
}

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

using Fetch = bool (*)(WebCommunicate&, const std::wstring& file, const std::string& request);

bool Get(WebCommunicate& web, const std::wstring& file, const std::string&) {
  return web.GetToFile(L"?q=1", file.c_str(), nullptr, nullptr);
}

bool Post(WebCommunicate& web, const std::wstring& file, const std::string& request) {
  return web.PostFile(Widen(request).c_str(), file.c_str(), nullptr, nullptr);
}

class ResponseFile : public ServerTest, public ::testing::WithParamInterface<Fetch> {
protected:
  TempDir dir;
  std::string target = dir.File("capabilities.xml");
  std::string request = dir.File("request.xml");
};

TEST_P(ResponseFile, FailedTransferLeavesTheEarlierFileAsItWas) {
  WriteFile(target, "<earlier/>");
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  WriteFile(request, "<request/>");
  auto web = Open();
  ASSERT_TRUE(web);

  server->SetRoutes({CutShort()});
  EXPECT_FALSE(GetParam()(*web, Widen(target), request));
  EXPECT_EQ(ReadFile(target), "<earlier/>");
  EXPECT_EQ(FilesIn(dir.Path()).size(), 2u); // no part file left behind

  server->SetRoutes({WholeBody()});
  ASSERT_TRUE(GetParam()(*web, Widen(target), request));
  EXPECT_EQ(ReadFile(target).size(), kBodySize);
  EXPECT_EQ(ModeOf(target), 0640u);
  EXPECT_EQ(FilesIn(dir.Path()).size(), 2u);
}

TEST_P(ResponseFile, NewFileAppearsOnlyWhenComplete) {
  WriteFile(request, "<request/>");
  auto web = Open();
  ASSERT_TRUE(web);
  server->SetRoutes({CutShort()});
  EXPECT_FALSE(GetParam()(*web, Widen(target), request));
  EXPECT_EQ(FilesIn(dir.Path()).size(), 1u);

  server->SetRoutes({WholeBody()});
  ASSERT_TRUE(GetParam()(*web, Widen(target), request));
  EXPECT_EQ(ReadFile(target).size(), kBodySize);
  const mode_t mask = ::umask(022);
  ::umask(mask);
  EXPECT_EQ(ModeOf(target), 0666u & ~mask);
}

// A file the caller shares through a hard link keeps being one file: the
// answer is written into it, not beside it.
TEST_P(ResponseFile, AHardLinkedFileIsWrittenInPlace) {
  WriteFile(target, "<earlier/>");
  const std::string other = dir.File("shared.xml");
  ASSERT_EQ(::link(target.c_str(), other.c_str()), 0);
  WriteFile(request, "<request/>");
  auto web = Open();
  ASSERT_TRUE(web);
  server->SetRoutes({WholeBody()});
  ASSERT_TRUE(GetParam()(*web, Widen(target), request));
  EXPECT_EQ(ReadFile(target).size(), kBodySize);
  EXPECT_EQ(ReadFile(other), ReadFile(target));
}

// A symbolic link is written through by the kernel's open(), whose link
// protections apply, never resolved here and replaced beside its file: the
// linked file keeps its inode and the link stays a link.
TEST_P(ResponseFile, ASymbolicLinkIsWrittenThroughInPlace) {
  ASSERT_EQ(::mkdir(dir.File("victim").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(dir.File("shared").c_str(), 0700), 0);
  const std::string linked = dir.File("victim/notes.txt");
  WriteFile(linked, "notes");
  struct stat before {};
  ASSERT_EQ(::stat(linked.c_str(), &before), 0);
  const std::string link = dir.File("shared/out.xml");
  ASSERT_EQ(::symlink("../victim/notes.txt", link.c_str()), 0);
  WriteFile(request, "<request/>");
  auto web = Open();
  ASSERT_TRUE(web);
  server->SetRoutes({WholeBody()});
  ASSERT_TRUE(GetParam()(*web, Widen(link), request));
  struct stat after {};
  ASSERT_EQ(::stat(linked.c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(ReadFile(linked).size(), kBodySize);
  struct stat entry {};
  ASSERT_EQ(::lstat(link.c_str(), &entry), 0);
  EXPECT_TRUE(S_ISLNK(entry.st_mode));
  EXPECT_EQ(FilesIn(dir.File("victim")).size(), 1u);
  EXPECT_EQ(FilesIn(dir.File("shared")).size(), 1u);
}

// A file handed to the user in a folder where only its owner adds names (a
// shared folder): no part file can be made beside it, so the body is written
// into the file itself, as a plain write to it would be. A new name there is
// refused as before. Root passes every folder's mode, so as root the download
// runs as nobody in a process of its own.
class CallerFile : public ServerTest {};

TEST_F(CallerFile, InAFolderTheUserMayNotWriteIsWrittenInPlace) {
  const bool root = ::geteuid() == 0;
  const char* const setpriv = "/usr/bin/setpriv";
  if (root && ::access(setpriv, X_OK) != 0) GTEST_SKIP() << "running as root without setpriv";
  constexpr uid_t kNobody = 65534;
  constexpr gid_t kNogroup = 65534;

  TempDir dir;
  const std::string handed = dir.File("handed.xml");
  WriteFile(handed, "<earlier/>");
  ASSERT_EQ(::chmod(handed.c_str(), 0644), 0);
  if (root) {
    ASSERT_EQ(::chown(handed.c_str(), kNobody, kNogroup), 0);
  }
  // Root's folder is closed to nobody; a user closes a folder of its own.
  ASSERT_EQ(::chmod(dir.Path().c_str(), root ? 0755 : 0555), 0);
  struct Reopen {
    std::string path;
    ~Reopen() { ::chmod(path.c_str(), 0700); }
  } reopen{dir.Path()};

  server->SetRoutes({WholeBody()});
  std::string expected(kBodySize, '\0');
  for (std::size_t i = 0; i < expected.size(); ++i)
    expected[i] = static_cast<char>(i % 251);

  const struct {
    std::string target;
    bool succeeds;
  } cases[] = {{handed, true}, {dir.File("new.xml"), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    TempDir logDir;
    const std::string log = logDir.File("log");
    std::vector<std::string> args = {QX_DOWNLOAD_TO_FILE, server->Url("/svc"), c.target};
    if (root)
      args.insert(args.begin(), {setpriv, "--reuid=" + std::to_string(kNobody),
                                 "--regid=" + std::to_string(kNogroup), "--clear-groups"});
    const pid_t pid = SpawnProcess(args, log);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << ReadWholeFile(log);
    EXPECT_EQ(WEXITSTATUS(status), c.succeeds ? 0 : 1) << ReadWholeFile(log);
    if (!c.succeeds) {
      EXPECT_NE(ReadWholeFile(log).find("Access is denied."), std::string::npos);
    }
  }
  EXPECT_TRUE(ReadFile(handed) == expected) << ReadFile(handed).size() << " bytes";
  EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{"handed.xml"});
  struct stat info {};
  ASSERT_EQ(::stat(handed.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, root ? kNobody : ::geteuid()); // the same file, still the user's
}

// Downloads into /dev/null share it with each other and with anyone else
// who holds it open exclusively.
TEST_F(CallerFile, ConcurrentDownloadsIntoADeviceAllSucceed) {
  server->SetRoutes({WholeBody()});
  CFile holder(L"/dev/null", CFile::modeWrite | CFile::shareExclusive);
  // Each download's outcome: "" or its reports.
  std::array<std::wstring, 2> failures;
  std::vector<std::thread> threads;
  for (std::wstring& failure : failures)
    threads.emplace_back([&failure] {
      auto web = Open();
      if (web && web->GetToFile(L"?q=1", L"/dev/null", nullptr, nullptr)) return;
      failure = L"failed:";
      for (const Report& r : Reports())
        failure += L" " + r.text;
    });
  for (std::thread& t : threads)
    t.join();
  for (const std::wstring& failure : failures)
    EXPECT_EQ(failure, L"");
}

INSTANTIATE_TEST_SUITE_P(Transfers, ResponseFile, ::testing::Values(&Get, &Post),
                         [](const auto& info) {
                           return std::string(info.param == &Get ? "GetToFile" : "PostFile");
                         });

// --- temporary files of the document operations ----------------------------

struct KeepCase {
  const char* name;
  const char* value; // registry value set to 1; null: none
};

class CutShortTempFiles : public ServerTest, public ::testing::WithParamInterface<KeepCase> {
protected:
  void SetUp() override {
    ServerTest::SetUp();
    UseTestRegistryKey();
    std::string reg = "Windows Registry Editor Version 5.00\r\n\r\n"
                      "[HKEY_CURRENT_USER\\Software\\Quorvex\\TransportTests]\r\n";
    if (GetParam().value) reg += "\"" + std::string(GetParam().value) + "\"=dword:00000001\r\n";
    WriteFile(registry.File("host.reg"), reg);
    ASSERT_TRUE(QXBindRegistryFile(HKEY_CURRENT_USER, Widen(registry.File("host.reg")).c_str()));
  }
  void TearDown() override {
    QXBindRegistryFile(HKEY_CURRENT_USER, nullptr);
    ServerTest::TearDown();
  }
  TempDir registry;
  TempDir temp;
  ScopedEnv tmpdir{"TMPDIR", temp.Path()};
};

TEST_P(CutShortTempFiles, FollowTheKeepSwitches) {
  const bool kept = GetParam().value != nullptr;
  server->SetRoutes({CutShort()});
  auto web = Open();
  ASSERT_TRUE(web);
  QXXmlDocument* response = nullptr;
  EXPECT_FALSE(web->GetDocument(L"", response, nullptr, nullptr));
  EXPECT_EQ(response, nullptr);
  auto files = FilesIn(temp.Path());
  ASSERT_EQ(files.size(), kept ? 1u : 0u);
  if (kept) {
    // The part of the body that arrived, for whoever looks into it.
    const std::string partial = ReadFile(temp.File(files[0]));
    EXPECT_GT(partial.size(), 0u);
    EXPECT_LT(partial.size(), kBodySize);
  }

  std::unique_ptr<QXXmlDocument> request(QXXmlDocument::Create());
  std::unique_ptr<QXXmlNode> root(request->CreateRootElement(L"Request", L" /"));
  EXPECT_FALSE(web->PostDocument(request.get(), response, nullptr, nullptr));
  EXPECT_EQ(FilesIn(temp.Path()).size(), kept ? 3u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Switches, CutShortTempFiles,
                         ::testing::Values(KeepCase{"None", nullptr},
                                           KeepCase{"Wfs", "PreserveWFSTempFiles"},
                                           KeepCase{"Wms", "PreserveWMSTempFiles"},
                                           KeepCase{"Geocode", "PreserveGeocodeTempFiles"},
                                           KeepCase{"Routing", "PreserveRoutingTempFiles"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qx::test
