// Listings through the flat interface, walked as a host walks them.

#include "FtpTestSupport.h"

#include <algorithm>
#include <tuple>
#include <vector>

namespace qx::test {
namespace {

// Snapshot of the find's name and flags after one move.
struct Seen {
  std::string name;
  int directory;
  int dots;
  // Orders by name alone, for sorting; equality compares all three fields.
  bool operator<(const Seen& o) const { return name < o.name; }
  bool operator==(const Seen& o) const {
    return std::tie(name, directory, dots) == std::tie(o.name, o.directory, o.dots);
  }
};

std::ostream& operator<<(std::ostream& out, const Seen& s) {
  return out << "{" << s.name << ", dir " << s.directory << ", dots " << s.dots << "}";
}

// QXFindNextFtpFile until it returns 0; after each call the name and flags
// describe the entry it moved to. The result is sorted by name.
std::vector<Seen> Walk(CFtpFileFind* find) {
  std::vector<Seen> seen;
  // Holds the result of the last move; the loop stops on 0, after the entry that move landed on
  // has been recorded.
  int more = 0;
  do {
    more = QXFindNextFtpFile(find);
    char name[256];
    QXGetFtpFileName(find, name, sizeof name);
    seen.push_back({name, QXIsFtpDirectory(find), QXIsFtpDots(find)});
  } while (more && seen.size() < 1000);
  // Sorted so that the expectations do not depend on the server's listing order.
  std::sort(seen.begin(), seen.end());
  return seen;
}

// Expected entries. "." and ".." are flagged as both directory and dots.
const Seen kDot{".", 1, 1}, kDotDot{"..", 1, 1}, kEmpty{"empty", 1, 0},
    kBlanks{"name with blanks.txt", 0, 0}, kReadme{"readme.txt", 0, 0}, kSub{"sub", 1, 0},
    kUpload{"upload", 1, 0}, kDeeper{"deeper", 1, 0}, kInner{"inner.txt", 0, 0};

using FtpListing = FtpTest;

TEST_F(FtpListing, WholeDirectoryWithFilesSubdirectoriesAndDots) {
  auto connection = Connect();
  FtpFindPtr find(QXGetFtpFileFind(connection.get()));
  ASSERT_NE(find, nullptr);
  ASSERT_TRUE(QXFindFtpFile(find.get(), "*")) << ReportTexts();
  // The root listing includes "." and "..".
  EXPECT_EQ(Walk(find.get()),
            (std::vector<Seen>{kDot, kDotDot, kEmpty, kBlanks, kReadme, kSub, kUpload}));
  // Past the end: still on the last entry, 0, and nothing filed.
  EXPECT_EQ(QXFindNextFtpFile(find.get()), 0);
  EXPECT_TRUE(Reports().empty()) << ReportTexts();
}

struct PatternCase {
  const char* name;
  std::vector<Seen> expected;
};

TEST_F(FtpListing, NamesAndPatternsPickEntries) {
  // "" lists the whole directory like "*", "sub" gives the directory itself, and a trailing slash
  // lists the directory's contents.
  const PatternCase cases[] = {
      {"*.txt", {kBlanks, kReadme}},
      {"*.*", {kDot, kDotDot, kEmpty, kBlanks, kReadme, kSub, kUpload}},
      {"", {kDot, kDotDot, kEmpty, kBlanks, kReadme, kSub, kUpload}},
      {"r?adme.*", {kReadme}},
      {"readme.txt", {kReadme}},
      {"sub", {kSub}},
      {"sub/*", {kDot, kDotDot, kDeeper, kInner}},
      {"/sub/inner.txt", {kInner}},
      {"sub/deeper/", {kDot, kDotDot}},
  };
  auto connection = Connect();
  FtpFindPtr find(QXGetFtpFileFind(connection.get()));
  // The same find is reused, and each QXFindFtpFile starts a fresh listing.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(QXFindFtpFile(find.get(), c.name)) << ReportTexts();
    EXPECT_EQ(Walk(find.get()), c.expected);
  }
  EXPECT_TRUE(Reports().empty()) << ReportTexts();
}

TEST_F(FtpListing, ListsTheCurrentDirectory) {
  auto connection = Connect();
  ASSERT_TRUE(QXSetCurrentFtpDirectory(connection.get(), "sub"));
  FtpFindPtr find(QXGetFtpFileFind(connection.get()));
  // A null name lists the current directory, here /sub.
  ASSERT_TRUE(QXFindFtpFile(find.get(), nullptr)) << ReportTexts();
  EXPECT_EQ(Walk(find.get()), (std::vector<Seen>{kDot, kDotDot, kDeeper, kInner}));
}

TEST_F(FtpListing, NoMatchAndMissingDirectoryAreFiled) {
  auto connection = Connect();
  FtpFindPtr find(QXGetFtpFileFind(connection.get()));

  // No match fails, sets LastErrorCode to 18, files one code-1 report, and leaves nothing to walk.
  EXPECT_FALSE(QXFindFtpFile(find.get(), "nothing*"));
  EXPECT_EQ(qx::LastErrorCode, 18);
  auto reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].code, 1);
  EXPECT_EQ(reports[0].text, L"There are no more files.\r\n");
  EXPECT_EQ(QXFindNextFtpFile(find.get()), 0);

  // Cleared so that the second failure is the only report.
  WebServiceClientFactory::ClearErrors();
  EXPECT_FALSE(QXFindFtpFile(find.get(), "missing/*"));
  // A missing directory fails with 12003 and a report quoting the server's 550 refusal.
  EXPECT_EQ(qx::LastErrorCode, 12003);
  reports = Reports();
  ASSERT_EQ(reports.size(), 1u) << ReportTexts();
  EXPECT_EQ(reports[0].text.rfind(L"The server refused the request: 550 ", 0), 0u) << ReportTexts();
}

// The host should close a find before its connection; one left open keeps
// what it read and refuses to list again.
TEST_F(FtpListing, FindLeftOpenAfterItsConnection) {
  auto connection = Connect();
  FtpFindPtr find(QXGetFtpFileFind(connection.get()));
  ASSERT_TRUE(QXFindFtpFile(find.get(), "readme.txt"));
  // The connection closes while the find is still open.
  connection.reset();
  EXPECT_EQ(QXFindNextFtpFile(find.get()), 0);
  char name[32];
  QXGetFtpFileName(find.get(), name, sizeof name);
  // The find keeps the entry it had already read.
  EXPECT_STREQ(name, "readme.txt");
  // A new search on the orphaned find fails with 6 and files one "The handle is invalid." report.
  EXPECT_FALSE(QXFindFtpFile(find.get(), "*"));
  EXPECT_EQ(qx::LastErrorCode, 6);
  const auto reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].text, L"The handle is invalid.\r\n");
}

} // namespace
} // namespace qx::test
