// The listing forms that servers answer LIST with.

#include "platform_internet/FtpReplies.h"

#include <gtest/gtest.h>

namespace {

// One listing line and the single entry it should give.
struct LineCase {
  const char* line;
  const wchar_t* name; // null: not an entry
  bool directory;
};

// Unix lines, including blanks inside names, a kept leading blank, a link whose "-> target" is
// dropped, a missing group column and UTF-8 bytes that come out as wide characters. DOS lines with
// <DIR> and with a size. Lines that give no entry.
const LineCase kLines[] = {
    {"drwxr-xr-x   2 user  group      4096 Dec 13 00:00 sub", L"sub", true},
    {"-rw-r--r--   1 user  group        17 Dec 13  2025 readme.txt", L"readme.txt", false},
    {"-rw-r--r--   1 user  group        17 Jan  1 10:00 name with  blanks", L"name with  blanks",
     false},
    {"-rw-r--r--   1 user  group        17 Jan  1 10:00  leading", L" leading", false},
    {"lrwxrwxrwx   1 user  group         9 Mar  3 12:00 link -> target", L"link", false},
    {"drwxr-xr-x   2 user      4096 Dec 13 00:00 nogroup", L"nogroup", true},
    {"-rw-r--r--   1 user  group        17 Jan  1 10:00 caf\xc3\xa9", L"caf\u00e9", false},
    {"01-02-23  10:00AM       <DIR>          Maps", L"Maps", true},
    {"01-02-23  10:00AM                 1234 tile 1.png", L"tile 1.png", false},
    {"total 12", nullptr, false},
    {"", nullptr, false},
    {"garbage line", nullptr, false},
};

TEST(FtpListingFormat, UnixAndDosLines) {
  for (const auto& c : kLines) {
    SCOPED_TRACE(c.line);
    // Each line gets the CRLF ending that a server sends.
    const auto entries = qx::inet::ParseListing(std::string(c.line) + "\r\n");
    if (!c.name) {
      EXPECT_TRUE(entries.empty());
      continue;
    }
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, c.name);
    // The attributes are exactly directory or normal; a link counts as not a directory.
    EXPECT_EQ(entries[0].attributes,
              c.directory ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL);
  }
}

TEST(FtpListingFormat, Patterns) {
  struct Case {
    const wchar_t* pattern;
    const wchar_t* name;
    bool matches;
  };
  // Matching is case-sensitive, "*.*" matches names without a dot, "*" matches "." and "?" needs
  // exactly one character.
  const Case cases[] = {
      {L"*", L"anything", true},    {L"*.*", L"nodot", true},
      {L"*.txt", L"a.txt", true},   {L"*.txt", L"a.txt.bak", false},
      {L"a?c", L"abc", true},       {L"a?c", L"ac", false},
      {L"a*b*c", L"axxbyyc", true}, {L"a*b*c", L"axxbyy", false},
      {L"ABC", L"abc", false},      {L"*", L".", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pattern << " / " << c.name);
    EXPECT_EQ(qx::inet::MatchesPattern(c.pattern, c.name), c.matches);
  }
}

TEST(FtpListingFormat, DirectoryOfReply257) {
  using qx::inet::DirectoryOf257;
  // Takes the quoted path from a 257 reply; doubled quotes inside become one. In a multi-line
  // reply the path comes from the final line. Any other code, or a reply without quotes, gives
  // nullopt.
  EXPECT_EQ(DirectoryOf257({257, "257 \"/\" is the current directory."}), "/");
  EXPECT_EQ(DirectoryOf257({257, "257 \"/a \"\"b\"\"\" is current"}), "/a \"b\"");
  EXPECT_EQ(DirectoryOf257({257, "257-first\r\n257 \"/x\" done"}), "/x");
  EXPECT_EQ(DirectoryOf257({250, "250 \"/x\""}), std::nullopt);
  EXPECT_EQ(DirectoryOf257({257, "257 no quotes"}), std::nullopt);
}

TEST(FtpListingFormat, ReplyReaderJoinsMultiLineReplies) {
  qx::inet::FtpReplyReader reader;
  // Lines that do not start with a reply code are skipped.
  reader.AddLine("Content-Length: 12\r\n"); // made up by libcurl, not a reply
  // A "550-" line opens a multi-line reply that runs until a "550 " line. The joined text keeps
  // the inner line breaks but drops the last one.
  reader.AddLine("550-No such file\r\n");
  reader.AddLine(" or directory\r\n");
  reader.AddLine("550 End\r\n");
  reader.AddLine("226 Done\r\n");
  ASSERT_EQ(reader.Replies().size(), 2u);
  EXPECT_EQ(reader.Replies()[0].code, 550);
  EXPECT_EQ(reader.Replies()[0].text, "550-No such file\r\n or directory\r\n550 End");
  // Last is the most recent complete reply.
  EXPECT_EQ(reader.Last()->code, 226);
}

} // namespace
