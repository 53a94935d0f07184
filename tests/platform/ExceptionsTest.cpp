/*
 * Checks how CFileException and CInternetException turn a code into text. GetErrorText returns the
 * system or internet text for the code. GetErrorMessage copies that text into a caller's buffer,
 * cut to the buffer's size and terminated, and returns false with an empty buffer when the code
 * has no text. OsErrorToCause maps Windows codes to causes.
 */
#include <quorvex/platform/Exceptions.h>

#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

TEST(Exceptions, FileExceptionGivesTheSystemTextOfItsCode) {
  // The text follows the OS code 2 and is the same standard text MessageTableTest expects for that
  // code.
  const CFileException e(CFileException::fileNotFound, 2, L"/nowhere");
  EXPECT_EQ(e.GetErrorText(), L"The system cannot find the file specified.\r\n");
  wchar_t buffer[1024];
  ASSERT_TRUE(e.GetErrorMessage(buffer, 1024));
  EXPECT_STREQ(buffer, L"The system cannot find the file specified.\r\n");
}

TEST(Exceptions, InternetExceptionGivesTheInternetText) {
  EXPECT_EQ(CInternetException(12007).GetErrorText(),
            L"The server name or address could not be resolved\r\n");
  // The server's own words follow the extended error's text.
  const CInternetException extended(ERROR_INTERNET_EXTENDED_ERROR, 0,
                                    L"550 No such file or directory.\r\n");
  // For the extended internet error, the third argument is appended after the code's own text.
  EXPECT_EQ(extended.GetErrorText(),
            std::wstring(CInternetException(ERROR_INTERNET_EXTENDED_ERROR).GetErrorText()) +
                L"550 No such file or directory.\r\n");
  // Only the extended error carries them.
  EXPECT_EQ(CInternetException(12002, 0, L"ignored").GetErrorText(),
            L"The operation timed out\r\n");
}

// Each size counts the terminator: 4 holds "The" plus NUL, and 26 holds the 25 characters of the
// text plus NUL, so 100 gives the same whole text.
TEST(Exceptions, MessageIsCutToTheBuffer) {
  const CInternetException e(12002); // "The operation timed out\r\n"
  const struct {
    UINT size;
    const wchar_t* expected;
  } cases[] = {{1, L""},
               {2, L"T"},
               {4, L"The"},
               {26, L"The operation timed out\r\n"},
               {100, L"The operation timed out\r\n"}};
  for (const auto& c : cases) {
    wchar_t buffer[101];
    // Prefilled with '#' so that buffer[size] shows whether anything was written beyond the given
    // size.
    std::wmemset(buffer, L'#', 101);
    EXPECT_TRUE(e.GetErrorMessage(buffer, c.size)) << c.size;
    EXPECT_STREQ(buffer, c.expected) << c.size;
    EXPECT_EQ(buffer[c.size], L'#') << "wrote past the buffer of " << c.size;
  }
}

TEST(Exceptions, NoTextGivesFalseAndAnEmptyBuffer) {
  std::vector<std::unique_ptr<CException>> cases;
  // Each case is a code with no text: genericException with OS code 0, an OS code without a
  // message, and an internet code without a message.
  cases.push_back(std::make_unique<CFileException>(CFileException::genericException, 0));
  cases.push_back(std::make_unique<CFileException>(CFileException::genericException, 7777));
  cases.push_back(std::make_unique<CInternetException>(12035));
  for (const auto& e : cases) {
    wchar_t buffer[16] = L"untouched";
    EXPECT_FALSE(e->GetErrorMessage(buffer, 16));
    EXPECT_STREQ(buffer, L"");
  }
  wchar_t buffer[4] = L"abc";
  // A size of zero permits no write at all, not even a terminator, so "abc" survives.
  EXPECT_FALSE(CInternetException(12002).GetErrorMessage(buffer, 0));
  EXPECT_STREQ(buffer, L"abc");
}

TEST(Exceptions, CauseOfAWindowsCode) {
  const struct {
    LONG code;
    int cause;
  } cases[] = {{0, CFileException::none},
               {2, CFileException::fileNotFound},
               {3, CFileException::badPath},
               {5, CFileException::accessDenied},
               {32, CFileException::sharingViolation},
               {112, CFileException::diskFull},
               {131, CFileException::badSeek},
               {9999, CFileException::genericException}};
  // 9999 has no specific cause and falls to genericException.
  for (const auto& c : cases)
    EXPECT_EQ(CFileException::OsErrorToCause(c.code), c.cause) << c.code;
}
