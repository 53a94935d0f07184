/*
 * Tests Tovek's file helpers. tempname creates an empty file with a unique name from a prefix in
 * TMPDIR, or in /tmp when that is unusable. make_extension changes a path's extension both in its
 * buffer and on disk, file_extension maps a FILETYPE to its extension, and remove2 deletes a file.
 * The fixture gives each test a fresh mkdtemp directory as TMPDIR, then restores TMPDIR and
 * removes the directory, so FileCount shows exactly what the helpers left behind. Paths cross
 * between wide and byte form through Tovek's own conversions.
 */
#include <quorvex/utility/Tovek.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// Conversions go through Tovek, so the tests encode paths the same way the library does.
std::string Bytes(const std::wstring& path) {
  return Tovek::WStringToString(path.c_str());
}
std::wstring Wide(const std::string& path) {
  return Tovek::StringToWString(path.c_str());
}

void WriteFile(const std::string& path, const std::string& content) {
  // The temporary stream is closed at the end of the statement, so the content is on disk before
  // the next call.
  std::ofstream(path, std::ios::binary) << content;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each test gets its own temporary directory as TMPDIR.
class TempFilesTest : public testing::Test {
protected:
  void SetUp() override {
    // Saved so TearDown can put back the caller's TMPDIR, or unset it if there was none.
    if (const char* old = std::getenv("TMPDIR")) oldTmpdir_ = old;
    std::string pattern = (fs::temp_directory_path() / "qx-util-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place; a failed assertion here ends the test before TMPDIR is
    // changed.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    setenv("TMPDIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    if (oldTmpdir_)
      setenv("TMPDIR", oldTmpdir_->c_str(), 1);
    else
      unsetenv("TMPDIR");
    // The error_code form keeps cleanup from throwing if the directory is already gone.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  std::wstring NewTempFile(const wchar_t* prefix = L"qx") {
    wchar_t buffer[MAX_PATH];
    // On failure the buffer holds an empty string, which the refusal tests compare against.
    Tovek::tempname(buffer, prefix);
    return buffer;
  }

  std::size_t FileCount() const {
    // Counts only the direct entries of the test directory.
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
  }

  std::string dir_;
  std::optional<std::string> oldTmpdir_;
};

TEST_F(TempFilesTest, CreatesEmptyOwnerOnlyFileInTmpdir) {
  // With umask 0 any mode wider than 0600 would show; the old mask is put back at once.
  const mode_t oldMask = umask(0); // even a permissive umask must not widen the mode
  const std::wstring path = NewTempFile(L"req");
  umask(oldMask);
  ASSERT_FALSE(path.empty());
  const fs::path file(Bytes(path));
  EXPECT_EQ(file.parent_path(), fs::path(dir_));
  // rfind at position 0 is a starts-with check on the name.
  EXPECT_EQ(file.filename().string().rfind("req", 0), 0u);
  struct stat info {};
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(info.st_size, 0);
}

TEST_F(TempFilesTest, NamesAreUnique) {
  std::set<std::wstring> names;
  for (int i = 0; i < 200; ++i) {
    // Odd rounds pass a null prefix, so both prefix forms must give distinct names and 200 real
    // files.
    const std::wstring path = NewTempFile(i % 2 ? nullptr : L"qx");
    ASSERT_FALSE(path.empty());
    names.insert(path);
  }
  EXPECT_EQ(names.size(), 200u);
  EXPECT_EQ(FileCount(), 200u);
}

TEST_F(TempFilesTest, RefusesPrefixThatIsAPath) {
  // A prefix with a slash is refused: empty result and no file anywhere in the directory.
  EXPECT_EQ(NewTempFile(L"../escape"), L"");
  EXPECT_EQ(NewTempFile(L"/etc/x"), L"");
  EXPECT_EQ(FileCount(), 0u);
}

TEST_F(TempFilesTest, PathTooLongGivesEmptyBufferAndNoFile) {
  // A prefix of MAX_PATH characters cannot fit beside the directory, so the result is empty and no
  // file is made.
  const std::wstring prefix(MAX_PATH, L'p');
  EXPECT_EQ(NewTempFile(prefix.c_str()), L"");
  EXPECT_EQ(FileCount(), 0u);
}

TEST_F(TempFilesTest, UnusableTmpdirFallsBackToTmp) {
  // A relative, missing or empty TMPDIR each fall back to /tmp; each file is removed here because
  // TearDown only cleans the test directory.
  for (const char* tmpdir : {"relative/dir", "/nonexistent/qx-dir", ""}) {
    setenv("TMPDIR", tmpdir, 1);
    const std::wstring path = NewTempFile(L"qxfallback");
    ASSERT_FALSE(path.empty()) << tmpdir;
    EXPECT_EQ(path.rfind(L"/tmp/qxfallback", 0), 0u) << tmpdir;
    EXPECT_EQ(Tovek::remove2(path.c_str()), 0);
  }
}

TEST_F(TempFilesTest, NonAsciiDirectoryRoundTrips) {
  // The directory name is given as UTF-8 bytes; the wide path must contain its decoded form
  // followed by the prefix.
  const std::string named = dir_ + "/caf\xC3\xA9 \xE2\x82\xAC";
  ASSERT_TRUE(fs::create_directory(named));
  setenv("TMPDIR", named.c_str(), 1);
  wchar_t path[MAX_PATH];
  Tovek::tempname(path, L"\u00FC");
  ASSERT_NE(std::wstring(path), L"");
  EXPECT_NE(std::wstring(path).find(L"caf\u00E9 \u20AC/\u00FC"), std::wstring::npos);
  // The file must exist under its new name, and once it is removed the directory is empty, so
  // nothing stayed under the old name.
  Tovek::make_extension(path, Tovek::file_extension(Tovek::FILETYPE_XML));
  EXPECT_TRUE(fs::exists(Bytes(path)));
  EXPECT_EQ(Tovek::remove2(path), 0);
  EXPECT_TRUE(fs::is_empty(named));
}

TEST(FileExtension, KnownAndUnknownKinds) {
  EXPECT_STREQ(Tovek::file_extension(Tovek::FILETYPE_XML), L".xml");
  // Kind 70 also maps to ".xml", while an unlisted kind gives an empty extension.
  EXPECT_STREQ(Tovek::file_extension(static_cast<Tovek::FILETYPE>(70)), L".xml");
  EXPECT_STREQ(Tovek::file_extension(Tovek::FILETYPE_UNKNOWN), L"");
  EXPECT_STREQ(Tovek::file_extension(static_cast<Tovek::FILETYPE>(12345)), L"");
}

TEST_F(TempFilesTest, MakeExtensionRenamesWithoutLeftover) {
  wchar_t path[MAX_PATH];
  Tovek::tempname(path, L"qx");
  const std::wstring original = path;
  WriteFile(Bytes(original), "<a/>");
  Tovek::make_extension(path, L".xml");
  // The path gains the extension, the old name is gone and the content moved with the file.
  EXPECT_EQ(std::wstring(path), original + L".xml");
  EXPECT_FALSE(fs::exists(Bytes(original)));
  EXPECT_EQ(ReadFile(Bytes(path)), "<a/>");
  EXPECT_EQ(FileCount(), 1u);
}

TEST_F(TempFilesTest, MakeExtensionRefusesToReplaceAFile) {
  wchar_t path[MAX_PATH];
  Tovek::tempname(path, L"qx");
  const std::wstring original = path;
  WriteFile(Bytes(original), "new");
  WriteFile(Bytes(original + L".xml"), "someone else's");
  Tovek::make_extension(path, L".xml");
  // When the target already exists, both the path and the two files stay as they were.
  EXPECT_EQ(std::wstring(path), original);
  EXPECT_EQ(ReadFile(Bytes(original)), "new");
  EXPECT_EQ(ReadFile(Bytes(original + L".xml")), "someone else's");
}

struct NameCase {
  const char* name;
  const wchar_t* file; // inside the test directory
  const wchar_t* extension;
  const wchar_t* renamed;
};

// Only the last extension is replaced ("a.b.tmp" to "a.b.gml"); a missing dot is added; a leading
// dot is not an extension, so ".hidden" gains one; an empty extension removes the old one; the
// same extension changes nothing.
const NameCase kNameCases[] = {
    {"Appends", L"data", L".xml", L"data.xml"},
    {"Replaces", L"data.tmp", L".xml", L"data.xml"},
    {"ReplacesLastOnly", L"a.b.tmp", L".gml", L"a.b.gml"},
    {"AddsMissingDot", L"data.tmp", L"xml", L"data.xml"},
    {"HiddenFileKeepsName", L".hidden", L".xml", L".hidden.xml"},
    {"EmptyRemoves", L"data.tmp", L"", L"data"},
    {"SameNameIsNoChange", L"data.xml", L".xml", L"data.xml"},
};

class MakeExtensionTest : public TempFilesTest, public testing::WithParamInterface<NameCase> {};

TEST_P(MakeExtensionTest, RenamesFileAndPath) {
  const NameCase& c = GetParam();
  const std::wstring original = Wide(dir_) + L"/" + c.file;
  const std::wstring renamed = Wide(dir_) + L"/" + c.renamed;
  WriteFile(Bytes(original), "content");
  wchar_t path[MAX_PATH];
  // Copies at most MAX_PATH characters into the buffer.
  Tovek::strcpyn(path, original.c_str(), MAX_PATH);
  Tovek::make_extension(path, c.extension);
  EXPECT_EQ(std::wstring(path), renamed);
  EXPECT_EQ(ReadFile(Bytes(renamed)), "content");
  // Exactly one file remains, so the rename left no copy behind.
  EXPECT_EQ(FileCount(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Names, MakeExtensionTest, testing::ValuesIn(kNameCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TempFilesTest, MakeExtensionOnNameWithoutFileChangesTextOnly) {
  const std::wstring original = Wide(dir_) + L"/planned.tmp";
  wchar_t path[MAX_PATH];
  Tovek::strcpyn(path, original.c_str(), MAX_PATH);
  Tovek::make_extension(path, L".xml");
  // With no file on disk, only the text in the buffer changes and nothing is created.
  EXPECT_EQ(std::wstring(path), Wide(dir_) + L"/planned.xml");
  EXPECT_EQ(FileCount(), 0u);
}

TEST_F(TempFilesTest, MakeExtensionRefusesBadArguments) {
  wchar_t path[MAX_PATH];
  Tovek::tempname(path, L"qx");
  const std::wstring original = path;
  // An extension holding a slash, a null extension and one too long to fit are each refused
  // without touching path or file.
  Tovek::make_extension(path, L"/../../moved"); // an extension never moves a file
  Tovek::make_extension(path, nullptr);
  const std::wstring tooLong(MAX_PATH, L'x');
  Tovek::make_extension(path, tooLong.c_str());
  EXPECT_EQ(std::wstring(path), original);
  EXPECT_TRUE(fs::exists(Bytes(original)));
  EXPECT_EQ(FileCount(), 1u);
  Tovek::make_extension(nullptr, L".xml"); // ignored
}

TEST_F(TempFilesTest, Remove2DeletesOnce) {
  const std::wstring path = NewTempFile();
  EXPECT_EQ(Tovek::remove2(path.c_str()), 0);
  EXPECT_FALSE(fs::exists(Bytes(path)));
  // The second call fails with -1 because the file is gone, and a null path also gives -1.
  EXPECT_EQ(Tovek::remove2(path.c_str()), -1);
  EXPECT_EQ(Tovek::remove2(nullptr), -1);
}

} // namespace
