// Server list files on a failing or hostile disk: what the user had is never
// lost, an empty file is a list to fill, and a file Save makes is its
// owner's alone.

#include <quorvex/servers/WebServerInfo.h>
#include <quorvex/servers/WebServerList.h>

#include "TestServers.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qx::test;
namespace fs = std::filesystem;

namespace {

// The list is given back through its own Release rather than delete; ListPtr calls this whenever a
// list goes out of scope or is reset.
struct ListRelease {
  void operator()(WebServerList* list) const { list->Release(); }
};
using ListPtr = std::unique_ptr<WebServerList, ListRelease>;

// Every time-out and both pixel limits are -1; AddServer passes these same values for each server,
// so only the URL differs between the servers a test adds.
constexpr WebTimeouts kNoTimeouts{-1, -1, -1};
constexpr PixelLimits kNoLimits{-1, -1};

// Reads in binary mode so the bytes can be compared exactly with what Write or a Save put there.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Truncates, so the file holds exactly the given bytes; an empty string leaves an empty file,
// which the Empty case relies on.
void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Yields an empty ListPtr when Create refuses the file, which the opening cases test with
// EXPECT_FALSE(list).
ListPtr Open(const std::string& path) {
  return ListPtr(WebServerList::Create(Widen(path).c_str(), L"WMSServers", false, false));
}

bool AddServer(WebServerList& list, const wchar_t* url) {
  return list.AddWMSServer(url, L"Maps", L"alice", L"s3cret", &kNoTimeouts, kNoLimits, 1, nullptr);
}

// Masks with 07777 so the setuid, setgid and sticky bits count too; a failed stat is not checked
// and leaves the zeroed struct, so a missing file reads as 0.
unsigned Mode(const std::string& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

// A valid list holding one server; the fault tests compare the file against these bytes to show
// that a failed Save left it untouched.
const char kSaved[] = "<?xml version=\"1.0\"?>\n<WMSServers version=\"1.0\">"
                      "<Server><HTTP>http://kept/wms</HTTP><Description>Kept</Description></Server>"
                      "</WMSServers>\n";

// --- opening ---------------------------------------------------------------------

struct OpenCase {
  const char* name;
  std::optional<std::string> content; // nullopt: no file
  bool opens;
};

class OpeningListFiles : public ::testing::TestWithParam<OpenCase> {
protected:
  TempDir dir;
};

// A refused file must come back byte for byte; an accepted one must start with no servers, take
// one, save, and show it again after a fresh Open.
TEST_P(OpeningListFiles, RefuseCorruptFilesAndFillEmptyOnes) {
  const auto& c = GetParam();
  const std::string path = dir.File("servers.xml");
  if (c.content) Write(path, *c.content);
  ListPtr list = Open(path);
  if (!c.opens) {
    EXPECT_FALSE(list);
    // Every refused case supplies content, so *c.content holds a value here.
    EXPECT_EQ(*c.content, Read(path)) << "a refused file was changed";
    return;
  }
  ASSERT_TRUE(list);
  WebServerInfo* first = nullptr;
  EXPECT_FALSE(list->GetFirstServer(&first));
  ASSERT_TRUE(AddServer(*list, L"http://new/wms"));
  ASSERT_TRUE(list->Save());
  // The first list is released before reopening, so the second Open reads what Save wrote rather
  // than sharing the earlier object.
  list.reset();
  ListPtr again = Open(path);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->ContainsServer(L"http://new/wms", L"alice"));
}

// Only a missing or zero-byte file opens. Blanks alone, kSaved cut at 60 bytes, raw bytes, and a
// well-formed root of another list kind are all refused. The length 4 is needed because the binary
// string starts with a null byte.
INSTANTIATE_TEST_SUITE_P(
    Files, OpeningListFiles,
    ::testing::Values(OpenCase{"Missing", std::nullopt, true}, OpenCase{"Empty", "", true},
                      OpenCase{"OnlyBlanks", "  \n", false},
                      OpenCase{"Truncated", std::string(kSaved).substr(0, 60), false},
                      OpenCase{"Binary", std::string("\0\1\2\3", 4), false},
                      OpenCase{"OtherList", "<WFSServers version=\"1.0\"/>", false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- saving ------------------------------------------------------------------------

// A save that cannot write leaves the file as it was and no stray file beside
// it.
struct SaveCase {
  const char* name;
  // Runs after the file is loaded and a server added, just before Save, so the list in memory
  // differs from the file on disk.
  std::function<void(const std::string& dir, const std::string& path)> breakIt;
  bool needsNonRoot = false; // a permission that root passes by
};

class SavingListFiles : public ::testing::TestWithParam<SaveCase> {
protected:
  TempDir dir;
};

// After the failed Save, the file, if still regular, must equal kSaved, and no other entry may
// remain in the folder.
TEST_P(SavingListFiles, FailWithoutLosingTheFile) {
  const auto& c = GetParam();
  if (c.needsNonRoot && geteuid() == 0) GTEST_SKIP() << "root writes read-only files";
  const std::string folder = dir.File("lists");
  fs::create_directory(folder);
  const std::string path = folder + "/servers.xml";
  Write(path, kSaved);
  ListPtr list = Open(path);
  ASSERT_TRUE(list);
  ASSERT_TRUE(AddServer(*list, L"http://new/wms"));
  c.breakIt(folder, path);
  EXPECT_FALSE(list->Save());
  if (fs::is_regular_file(path)) {
    EXPECT_EQ(kSaved, Read(path));
  }
  if (fs::is_directory(folder)) {
    for (const auto& entry : fs::directory_iterator(folder))
      EXPECT_TRUE(entry.path() == path) << "left behind: " << entry.path();
  }
  // Owner rights are added back to the folder, if it still exists, before TempDir cleans up.
  if (fs::is_directory(folder))
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SavingListFiles,
    ::testing::Values(SaveCase{"FolderVanished",
                               [](const std::string& folder, const std::string&) {
                                 fs::remove_all(folder);
                               }},
                      SaveCase{"FileBecameAFolder",
                               [](const std::string&, const std::string& path) {
                                 fs::remove(path);
                                 // The path still exists but is now a directory, so the byte
                                 // comparison is skipped and only the stray-file check applies.
                                 fs::create_directory(path);
                               }},
                      SaveCase{"ReadOnlyFile",
                               [](const std::string&, const std::string& path) {
                                 // owner_read replaces all permission bits, leaving mode 0400.
                                 fs::permissions(path, fs::perms::owner_read);
                               },
                               true}),
    [](const auto& info) { return std::string(info.param.name); });

// RLIMIT_FSIZE stands in for a full disk. At 100 servers, the URLs alone are about 20 characters
// each, roughly 2000 bytes, so the saved text passes the 1024-byte limit.
TEST(SavingListFilesOnAFullDisk, KeepsTheOldFileWhole) {
  TempDir dir;
  const std::string path = dir.File("servers.xml");
  Write(path, kSaved);
  ListPtr list = Open(path);
  ASSERT_TRUE(list);
  for (int i = 0; i < 100; ++i)
    ASSERT_TRUE(AddServer(*list, (L"http://server" + std::to_wstring(i) + L"/wms").c_str()));
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
  // process.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 1024;
  setrlimit(RLIMIT_FSIZE, &small);
  const bool saved = list->Save();
  // The limit and handler are restored at once, before any check, so the second Save and the test
  // framework can write again.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(saved);
  EXPECT_EQ(kSaved, Read(path));
  // Exactly one entry in the directory shows the failed Save left no temporary file.
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.Path()))
    ++files;
  EXPECT_EQ(1u, files);
  // With room again, the same list saves.
  EXPECT_TRUE(list->Save());
  EXPECT_TRUE(Open(path)->ContainsServer(L"http://server99/wms", L"alice"));
}

// The stored cipher only hides the passwords from a casual look, so a file
// that Save makes is readable by its owner alone; a file the user made keeps
// the permissions the user gave it.
TEST(SavingListFilesPermissions, NewFilesAreOwnerOnlyExistingOnesKeepTheirs) {
  TempDir dir;
  // Under umask 022 a plain create gives 0644, so finding 0600 shows that Save narrows a new
  // file's mode itself.
  const mode_t oldMask = umask(022);
  const std::string fresh = dir.File("fresh.xml");
  ListPtr list = Open(fresh);
  ASSERT_TRUE(list);
  ASSERT_TRUE(AddServer(*list, L"http://new/wms"));
  ASSERT_TRUE(list->Save());
  EXPECT_EQ(0600u, Mode(fresh));

  const std::string shared = dir.File("shared.xml");
  Write(shared, kSaved);
  // A mode set by hand on an existing file, which Save must keep.
  chmod(shared.c_str(), 0640);
  ListPtr existing = Open(shared);
  ASSERT_TRUE(existing);
  ASSERT_TRUE(AddServer(*existing, L"http://new/wms"));
  ASSERT_TRUE(existing->Save());
  EXPECT_EQ(0640u, Mode(shared));

  // Through a symbolic link the file itself is saved; the link stays.
  const std::string link = dir.File("link.xml");
  // Saving through the link must write the target, shared.xml, and keep link.xml a link.
  fs::create_symlink(shared, link);
  ListPtr linked = Open(link);
  ASSERT_TRUE(linked);
  ASSERT_TRUE(AddServer(*linked, L"http://third/wms"));
  ASSERT_TRUE(linked->Save());
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(Open(shared)->ContainsServer(L"http://third/wms", L"alice"));
  umask(oldMask);
}

// A list shared with a group stays shared: each save gives the new file the
// old one's group as well as its mode.
TEST(SavingListFilesPermissions, ListSharedWithAGroupStaysShared) {
  // A group other than the user's own that the user may give files to.
  gid_t shared = 0;
  // Root may give a file to any group, so it takes 65534, or 65533 when 65534 is already its own.
  if (geteuid() == 0) {
    shared = getegid() == 65534 ? 65533 : 65534;
  } else {
    // Takes the first supplementary group that differs from the effective group. If the user has
    // more than 64 groups, getgroups returns -1, the loop does not run, and the test is skipped; a
    // group id of 0 also counts as none found.
    gid_t groups[64];
    const int count = getgroups(64, groups);
    for (int i = 0; i < count && shared == 0; ++i)
      if (groups[i] != getegid()) shared = groups[i];
    if (shared == 0) GTEST_SKIP() << "the user belongs to no second group";
  }
  TempDir dir;
  const std::string path = dir.File("team.xml");
  Write(path, kSaved);
  ASSERT_EQ(0, chown(path.c_str(), static_cast<uid_t>(-1), shared));
  ASSERT_EQ(0, chmod(path.c_str(), 0660));
  // Two rounds of reopen, add and save, so the second round shows that the group and the 0660 mode
  // survive a file Save has already rewritten.
  for (const wchar_t* url : {L"http://first/wms", L"http://second/wms"}) {
    ListPtr list = Open(path);
    ASSERT_TRUE(list);
    ASSERT_TRUE(AddServer(*list, url));
    ASSERT_TRUE(list->Save());
    struct stat info {};
    ASSERT_EQ(0, stat(path.c_str(), &info));
    EXPECT_EQ(shared, info.st_gid);
    EXPECT_EQ(0660u, info.st_mode & 07777);
  }
  EXPECT_TRUE(Open(path)->ContainsServer(L"http://second/wms", L"alice"));
}

} // namespace
