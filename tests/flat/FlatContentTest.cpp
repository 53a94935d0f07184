// Response bodies through the flat interface: in memory as text, into files,
// the content type and the request's URL.

#include "FlatTestSupport.h"

#include <quorvex/frame/ErrorFrame.h>

#include <cstring>
#include <filesystem>
#include <string>

using namespace qx::test;

namespace {

// The code that ReportCodes shows for a null or otherwise invalid argument.
constexpr int kInvalidArgument = 2;

// Fixture serving one body at /body from a file in its own temporary directory.
class FlatContent : public FlatTest {
protected:
  // Serves `body` at /body, in pieces of `piece` bytes with a pause between
  // them, so that blocks never line up with what arrives.
  void Serve(const std::string& body, std::uint64_t piece = 100, int pauseMs = 2) {
    WriteFileBytes(dir.File("body.bin"), body);
    Route r;
    r.path = "/body";
    r.bodyFile = dir.File("body.bin");
    r.chunked = true;
    r.chunkSize = piece;
    r.delayBetweenChunksMs = pauseMs;
    server->SetRoutes({r});
  }

  // Returns null when the send fails, so the caller's ASSERT_TRUE(content) stops the case.
  ContentHandle Fetch() {
    auto request = Open("/body");
    if (!QXSendSimpleRequest(request.get(), 0)) return nullptr;
    return ContentHandle(QXGetContent(request.get()));
  }

  TempDir dir;
};

std::string Repeat(char c, std::size_t n) {
  return std::string(n, c);
}

struct BodyCase {
  const char* name;
  std::string body;
  std::string text; // what QXGetContent keeps
};

// Each 2048-byte block adds its bytes up to its first zero byte, and later blocks still add
// theirs. In the second case the first block gives its 10 "a"s and the next block its 2000 "c"s,
// 2010 bytes of 4048 received.
TEST_F(FlatContent, ZeroBytesEndWhatTheirBlockContributes) {
  const std::string firstWithZero = Repeat('a', 10) + '\0' + Repeat('b', 2037);
  const BodyCase cases[] = {
      {"5000 bytes of text in three blocks",
       Repeat('x', 2048) + Repeat('y', 2048) + Repeat('z', 904),
       Repeat('x', 2048) + Repeat('y', 2048) + Repeat('z', 904)},
      {"a zero byte at position 10 of the first block", firstWithZero + Repeat('c', 2000),
       Repeat('a', 10) + Repeat('c', 2000)},
      {"a zero byte in the second block only",
       Repeat('a', 2048) + Repeat('b', 5) + '\0' + Repeat('d', 100),
       Repeat('a', 2048) + Repeat('b', 5)},
      {"a zero byte first in the last block", Repeat('a', 2048) + '\0' + Repeat('e', 10),
       Repeat('a', 2048)},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Serve(c.body);
    auto content = Fetch();
    ASSERT_TRUE(content);
    // The length is that of the kept text (2010 in the second case), not of the bytes received.
    EXPECT_EQ(QXGetContentLen(content.get()), c.text.size());
    ASSERT_NE(QXGetContentString(content.get()), nullptr);
    EXPECT_EQ(std::string(QXGetContentString(content.get())), c.text);

    auto request = Open("/body");
    ASSERT_TRUE(QXSendSimpleRequest(request.get(), 0));
    const std::string copy = dir.File("copy.bin");
    ASSERT_TRUE(QXGetContentToFile(request.get(), copy.c_str()));
    EXPECT_EQ(ReadFileBytes(copy), c.body) << "the file gets every byte";
  }
  EXPECT_TRUE(ReportCodes().empty());
}

// The file is first filled with 400000 bytes, so a size of exactly 300000 shows the old content
// was cut away rather than overwritten in place; byte i of the served body is i % 251.
TEST_F(FlatContent, LargeBodyToFileIsByteExact) {
  Route r;
  r.path = "/big";
  r.bodySize = 300000;
  server->SetRoutes({r});
  auto request = Open("/big");
  ASSERT_TRUE(QXSendSimpleRequest(request.get(), 0));
  const std::string path = dir.File("big.bin");
  WriteFileBytes(path, Repeat('o', 400000));
  ASSERT_TRUE(QXGetContentToFile(request.get(), path.c_str()));
  const std::string bytes = ReadFileBytes(path);
  ASSERT_EQ(bytes.size(), 300000u);
  bool intact = true;
  for (std::size_t i = 0; i < bytes.size() && intact; ++i)
    intact = static_cast<unsigned char>(bytes[i]) == i % 251;
  EXPECT_TRUE(intact);
}

struct CopyCase {
  const char* name;
  unsigned size;
  std::string expected; // the buffer's first `size` bytes afterwards
};

// Size 5 writes no terminator, size 9 fills the rest with zeros, size 3 cuts; the '#' fill shows
// nothing is written past size.
TEST_F(FlatContent, ContentBufferCopiesAsStrncpy) {
  Serve("hello");
  auto content = Fetch();
  ASSERT_TRUE(content);
  const CopyCase cases[] = {
      {"exact: no terminator", 5, "hello"},
      {"larger: the rest zero", 9, std::string("hello\0\0\0\0", 9)},
      {"smaller: cut", 3, "hel"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    char buffer[16];
    std::memset(buffer, '#', sizeof buffer);
    ASSERT_TRUE(QXGetContentBuffer(content.get(), buffer, c.size));
    EXPECT_EQ(std::string(buffer, c.size), c.expected);
    EXPECT_EQ(buffer[c.size], '#') << "nothing past size";
  }
  // A null buffer fails and files code 2 once.
  EXPECT_FALSE(QXGetContentBuffer(content.get(), nullptr, 4));
  EXPECT_EQ(ReportCodes(), std::vector<int>{kInvalidArgument});
}

TEST_F(FlatContent, SaveContentReplacesAFile) {
  Serve("new text");
  auto content = Fetch();
  ASSERT_TRUE(content);
  const std::string path = dir.File("saved.txt");
  WriteFileBytes(path, "an older and much longer text");
  ASSERT_TRUE(QXSaveContent(content.get(), path.c_str()));
  EXPECT_EQ(ReadFileBytes(path), "new text");
}

// Both calls fail on the missing directory with the system's code 3, each files a report with code
// 1, and no part of the path is created.
TEST_F(FlatContent, FileFailuresAreFiledWithTheSystemCode) {
  Serve("body");
  auto content = Fetch();
  ASSERT_TRUE(content);
  const std::string missing = dir.File("no/such/dir/file.txt");
  EXPECT_FALSE(QXSaveContent(content.get(), missing.c_str()));
  EXPECT_EQ(QXGetErrorCode(), 3u);
  auto request = Open("/body");
  ASSERT_TRUE(QXSendSimpleRequest(request.get(), 0));
  EXPECT_FALSE(QXGetContentToFile(request.get(), missing.c_str()));
  EXPECT_EQ(QXGetErrorCode(), 3u);
  EXPECT_EQ(ReportCodes(), (std::vector<int>{1, 1}));
  EXPECT_FALSE(std::filesystem::exists(dir.File("no")));
}

// Seven calls fail with code 2; QXCloseContent with null files nothing, and no file appears at
// path.
TEST_F(FlatContent, NullContentFailsWithInvalidArgument) {
  char buffer[4];
  const std::string path = dir.File("x");
  EXPECT_EQ(QXGetContent(nullptr), nullptr);
  EXPECT_EQ(QXGetContentString(nullptr), nullptr);
  EXPECT_EQ(QXGetContentLen(nullptr), 0u);
  EXPECT_FALSE(QXGetContentBuffer(nullptr, buffer, sizeof buffer));
  EXPECT_FALSE(QXSaveContent(nullptr, path.c_str()));
  EXPECT_FALSE(QXGetContentToFile(nullptr, path.c_str()));
  EXPECT_FALSE(QXGetFileURL(nullptr, buffer, sizeof buffer));
  QXCloseContent(nullptr);
  EXPECT_EQ(ReportCodes(), std::vector<int>(7, kInvalidArgument));
  EXPECT_FALSE(std::filesystem::exists(path));
}

// No send is needed: the URL is the one the request was opened with, cut to size minus one
// characters plus a terminator (7 in an 8-byte buffer). Size 0 or a null buffer fails with code 2.
TEST_F(FlatContent, FileUrlIsCutToTheBufferAndNeedsOne) {
  server->SetRoutes({Route{}});
  auto request = Open("/wms?REQUEST=GetMap");
  const std::string url = server->Url("/wms?REQUEST=GetMap");
  char buffer[128];
  ASSERT_TRUE(QXGetFileURL(request.get(), buffer, sizeof buffer));
  EXPECT_EQ(std::string(buffer), url);
  char small[8];
  ASSERT_TRUE(QXGetFileURL(request.get(), small, sizeof small));
  EXPECT_EQ(std::string(small), url.substr(0, 7));

  EXPECT_FALSE(QXGetFileURL(request.get(), buffer, 0));
  EXPECT_FALSE(QXGetFileURL(request.get(), nullptr, 16));
  EXPECT_EQ(ReportCodes(), (std::vector<int>{kInvalidArgument, kInvalidArgument}));
}

} // namespace
