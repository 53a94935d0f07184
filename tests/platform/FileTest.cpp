/*
 * Exercises CFile over the OS: opening, reading, writing, seeking, closing and share modes, and
 * the Windows error codes that failures report. Each code appears in the CFileException that is
 * thrown or filled in, and in the per-thread last error. The FileTest fixture gives each test a
 * fresh TempDir. ExpectOpenFails checks one failing open twice: through Open with an
 * out-exception, and through the throwing constructor.
 */
#include <quorvex/platform/File.h>
#include <quorvex/platform/LastError.h>

#include "TempDir.h"

#include <filesystem>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

class FileTest : public ::testing::Test {
protected:
  // Wide path inside the test's own directory, which is removed with its contents after the test.
  std::wstring PathOf(const std::string& name) const { return (m_dir / name).wstring(); }
  TempDir m_dir;
};

// Opening `path` with `flags` fails with `code`, both through Open and
// through the throwing constructor, and leaves `code` as the last error.
void ExpectOpenFails(const std::wstring& path, UINT flags, DWORD code) {
  CFile file;
  // Starts with cause none and code 0, so the checks below prove that Open filled it in.
  CFileException error(CFileException::none, 0);
  // Cleared first, so a matching last error can only come from this Open.
  SetLastError(0);
  EXPECT_FALSE(file.Open(path.c_str(), flags, &error));
  EXPECT_EQ(GetLastError(), code);
  EXPECT_EQ(error.m_lOsError, static_cast<LONG>(code));
  // Cause and OS code must agree through OsErrorToCause.
  EXPECT_EQ(error.m_cause, CFileException::OsErrorToCause(static_cast<LONG>(code)));
  EXPECT_EQ(error.m_strFileName, path);
  EXPECT_FALSE(file.IsOpen());
  try {
    CFile thrown(path.c_str(), flags);
    ADD_FAILURE() << "no exception";
  } catch (const CFileException& e) {
    EXPECT_EQ(e.m_lOsError, static_cast<LONG>(code));
  }
}

} // namespace

TEST_F(FileTest, OpenFailuresCarryWindowsCodes) {
  TempDir::Write(m_dir / "plain", "x");
  ExpectOpenFails(PathOf("missing"), CFile::modeRead, ERROR_FILE_NOT_FOUND);
  ExpectOpenFails(PathOf("nodir/file"), CFile::modeRead, ERROR_PATH_NOT_FOUND);
  ExpectOpenFails(PathOf("nodir/file"), CFile::modeWrite | CFile::modeCreate, ERROR_PATH_NOT_FOUND);
  // "plain" is a regular file, so a path through it fails as a missing path, not a missing file.
  ExpectOpenFails(PathOf("plain/file"), CFile::modeRead, ERROR_PATH_NOT_FOUND);
  // A directory is not a file, not even for reading.
  ExpectOpenFails(m_dir.Path().wstring(), CFile::modeRead, ERROR_ACCESS_DENIED);
  ExpectOpenFails(m_dir.Path().wstring(), CFile::modeWrite, ERROR_ACCESS_DENIED);
  // A single 300-character name component exceeds the name length limit.
  ExpectOpenFails(PathOf(std::string(300, 'n')), CFile::modeRead, ERROR_FILENAME_EXCED_RANGE);
  ExpectOpenFails(L"", CFile::modeRead, ERROR_PATH_NOT_FOUND);
  // Adding 0x3 to the flags makes the open refuse them as an invalid parameter before touching the
  // file.
  ExpectOpenFails(PathOf("plain"), CFile::modeRead | 0x3, ERROR_INVALID_PARAMETER);
}

TEST_F(FileTest, PermissionDenied) {
  // Root bypasses file permissions, so the open would succeed and the check would not apply.
  if (::geteuid() == 0) GTEST_SKIP() << "root may open any file";
  TempDir::Write(m_dir / "locked", "x");
  std::filesystem::permissions(m_dir / "locked", std::filesystem::perms::none);
  ExpectOpenFails(PathOf("locked"), CFile::modeRead, ERROR_ACCESS_DENIED);
}

TEST_F(FileTest, WriteReadSeekRoundTrip) {
  const std::wstring path = PathOf("data.bin");
  {
    CFile file(path.c_str(), CFile::modeCreate | CFile::modeWrite);
    file.Write("hello ", 6);
    file.Write("world", 5);
    // The length covers both writes, 6 + 5 = 11, before any flush.
    EXPECT_EQ(file.GetLength(), 11u);
    file.Flush();
    file.Close();
    EXPECT_FALSE(file.IsOpen());
  }
  CFile file(path.c_str(), CFile::modeRead | CFile::shareDenyWrite);
  char buffer[32] = {};
  EXPECT_EQ(file.Read(buffer, 5), 5u);
  EXPECT_EQ(std::string(buffer, 5), "hello");
  // Seek returns the new offset from the start: 11 - 5 = 6.
  EXPECT_EQ(file.Seek(-5, CFile::end), 6u);
  // Asking for 32 bytes at offset 6 returns only the 5 that are left.
  EXPECT_EQ(file.Read(buffer, sizeof buffer), 5u);
  EXPECT_EQ(std::string(buffer, 5), "world");
  EXPECT_EQ(file.Read(buffer, sizeof buffer), 0u) << "0 at the end";
  try {
    // From offset 11, moving by -100 would fall before the start; this throws ERROR_NEGATIVE_SEEK
    // instead of stopping at 0.
    file.Seek(-100, CFile::current);
    ADD_FAILURE() << "seek before the start";
  } catch (const CFileException& e) {
    EXPECT_EQ(e.m_lOsError, static_cast<LONG>(ERROR_NEGATIVE_SEEK));
  }
}

TEST_F(FileTest, CreateTruncatesUnlessToldNotTo) {
  const auto path = m_dir / "existing";
  TempDir::Write(path, "old contents");
  {
    // modeNoTruncate keeps the 12 existing bytes, and the write at offset 0 overwrites only the
    // first 3.
    CFile file(path.wstring().c_str(),
               CFile::modeCreate | CFile::modeNoTruncate | CFile::modeReadWrite);
    EXPECT_EQ(file.GetLength(), 12u);
    file.Write("OLD", 3);
  }
  EXPECT_EQ(TempDir::Read(path), "OLD contents");
  {
    // Without modeNoTruncate, modeCreate cuts the existing file to zero length.
    CFile file(path.wstring().c_str(), CFile::modeCreate | CFile::modeWrite);
    EXPECT_EQ(file.GetLength(), 0u);
  }
  EXPECT_EQ(TempDir::Read(path), "");
}

TEST_F(FileTest, ExclusiveShareKeepsOtherLockersOut) {
  const auto path = m_dir / "shared";
  TempDir::Write(path, "keep me");
  // owner holds the exclusive lock until it is closed below.
  CFile owner(path.wstring().c_str(), CFile::modeReadWrite | CFile::shareExclusive);
  // Refused before touching the file: the contents survive modeCreate.
  ExpectOpenFails(path.wstring(), CFile::modeCreate | CFile::modeWrite | CFile::shareDenyWrite,
                  ERROR_SHARING_VIOLATION);
  ExpectOpenFails(path.wstring(), CFile::modeRead | CFile::shareExclusive, ERROR_SHARING_VIOLATION);
  EXPECT_EQ(TempDir::Read(path), "keep me");
  // Without a share restriction the opener takes no lock.
  CFile reader(path.wstring().c_str(), CFile::modeRead | CFile::shareDenyNone);
  owner.Close();
  CFile next(path.wstring().c_str(), CFile::modeRead | CFile::shareExclusive);
  EXPECT_TRUE(next.IsOpen());
}

// A device or FIFO is shared by whoever opens it: the share modes hold for
// regular files only.
TEST_F(FileTest, DevicesAndFifosTakeNoShareLock) {
  const std::string fifo = (m_dir / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::wstring& path : {std::wstring(L"/dev/null"), PathOf("fifo")}) {
    // Narrows each wide character to char, which is enough for these ASCII paths.
    SCOPED_TRACE(std::string(path.begin(), path.end()));
    // Read and write: a FIFO opened so waits for no other end.
    CFile first(path.c_str(), CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive);
    CFile second;
    CFileException error(CFileException::none, 0);
    // A second exclusive open of the same device or FIFO must succeed; on failure the message
    // shows the OS code.
    EXPECT_TRUE(second.Open(
        path.c_str(), CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive, &error))
        << error.m_lOsError;
  }
}

TEST_F(FileTest, WrongDirectionAndClosedFile) {
  const auto path = m_dir / "ro";
  TempDir::Write(path, "abc");
  CFile file(path.wstring().c_str(), CFile::modeRead);
  try {
    file.Write("x", 1);
    ADD_FAILURE() << "wrote to a file opened for reading";
  } catch (const CFileException& e) {
    EXPECT_EQ(e.m_lOsError, static_cast<LONG>(ERROR_ACCESS_DENIED));
    // The throw also leaves the same code as the thread's last error.
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  }
  file.Close();
  file.Close(); // nothing to do
  char c;
  // Operations on a closed file throw instead of returning a count.
  EXPECT_THROW(file.Read(&c, 1), CFileException);
  SetLastError(0);
  EXPECT_THROW(file.GetLength(), CFileException);
  // The closed file reports its state as an invalid handle.
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(FileTest, FullDiskIsReportedAsDiskFull) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  CFile file(L"/dev/full", CFile::modeWrite);
  try {
    file.Write("data", 4);
    ADD_FAILURE() << "write to a full device succeeded";
  } catch (const CFileException& e) {
    EXPECT_EQ(e.m_lOsError, static_cast<LONG>(ERROR_DISK_FULL));
    EXPECT_EQ(e.m_cause, CFileException::diskFull);
    // The text is the standard disk-full text that MessageTableTest also expects for code 112.
    EXPECT_EQ(e.GetErrorText(), L"There is not enough space on the disk.\r\n");
  }
}

TEST_F(FileTest, NonAsciiPathIsUtf8OnDisk) {
  const std::wstring name = L"r\u00e9ponse-\u6587.xml";
  const std::wstring path = m_dir.Path().wstring() + L"/" + name;
  // A temporary CFile is opened, written and closed within this one statement.
  CFile(path.c_str(), CFile::modeCreate | CFile::modeWrite).Write("x", 1);
  // The wide name must be stored on disk as the UTF-8 bytes of the same name.
  EXPECT_TRUE(std::filesystem::exists(m_dir / "r\xC3\xA9ponse-\xE6\x96\x87.xml"));
}
