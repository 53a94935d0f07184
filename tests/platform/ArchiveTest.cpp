/*
 * Checks CArchive: without a stream it collects written bytes in memory, given a caller's FILE
 * stream it writes into it, and a failed write on that stream throws CFileException.
 */
#include <quorvex/platform/Archive.h>
#include <quorvex/platform/Exceptions.h>

#include "TempDir.h"

#include <cstdio>
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

namespace {
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;
} // namespace

TEST(Archive, CollectsBytesInMemory) {
  CArchive archive;
  archive.Write("xmlns:a=", 8);
  archive.Write("", 0);
  archive.Write("\"urn:a\"\0", 8);
  // The 16 expected bytes are the 8 + 0 + 8 written, including the trailing NUL that the
  // two-argument std::string keeps.
  EXPECT_EQ(archive.Bytes(), std::string("xmlns:a=\"urn:a\"\0", 16));
}

TEST(Archive, AppendsToTheCallersStream) {
  TempDir dir;
  const auto path = dir / "out.txt";
  {
    FilePtr stream(std::fopen(path.c_str(), "wb"));
    ASSERT_TRUE(stream);
    std::fputs("before;", stream.get());
    {
      // The archive ends before ";after" is written, so its bytes must land between the caller's
      // own writes, in order.
      CArchive archive(stream.get());
      archive.Write("written", 7);
    }
    std::fputs(";after", stream.get());
  }
  EXPECT_EQ(TempDir::Read(path), "before;written;after");
}

TEST(Archive, FailedWriteThrows) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  FilePtr stream(std::fopen("/dev/full", "wb"));
  ASSERT_TRUE(stream);
  // Unbuffered, so the write reaches /dev/full inside Write instead of at a later flush.
  std::setvbuf(stream.get(), nullptr, _IONBF, 0);
  CArchive archive(stream.get());
  try {
    archive.Write("data", 4);
    ADD_FAILURE() << "no exception";
  } catch (const CFileException& e) {
    EXPECT_EQ(e.m_lOsError, static_cast<LONG>(ERROR_DISK_FULL));
  }
}
