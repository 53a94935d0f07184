/*
 * Table-driven tests for two wide-string helpers: a bounded copy that cuts and terminates, and a
 * case-insensitive equality check. Each case table feeds a parameterized fixture, and each
 * instantiation names its generated tests after the case's name field, so a failing case shows up
 * by name.
 */
#include <quorvex/utility/Tovek.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// One bounded-copy case, where size is the buffer capacity in characters with the terminator
// included, and expected is what the buffer holds up to its first terminator.
struct CopyCase {
  const char* name;
  const wchar_t* source;
  std::size_t size;
  std::wstring expected;
};

// Sizes count the terminator: size 4 fits "abc" exactly, size 1 leaves room only for the
// terminator, and a null source yields an empty string.
const CopyCase kCopyCases[] = {
    {"Fits", L"abc", 8, L"abc"},      {"ExactFit", L"abc", 4, L"abc"},
    {"CutByOne", L"abcd", 4, L"abc"}, {"OnlyTerminator", L"abc", 1, L""},
    {"NullSource", nullptr, 4, L""},  {"Wide", L"\u00E9\U0001F5FA\u20AC", 3, L"\u00E9\U0001F5FA"},
};

class StrcpynTest : public testing::TestWithParam<CopyCase> {};

TEST_P(StrcpynTest, CopiesCutAndTerminated) {
  const CopyCase& c = GetParam();
  // Two sentinel characters past size let the test detect any write beyond the stated capacity.
  std::wstring buffer(c.size + 2, L'#');
  // strcpyn is expected to return its destination pointer.
  EXPECT_EQ(Tovek::strcpyn(buffer.data(), c.source, c.size), buffer.data());
  EXPECT_EQ(std::wstring(buffer.c_str()), c.expected);
  // Nothing beyond `size` characters is touched.
  EXPECT_EQ(buffer.substr(c.size), L"##");
}

INSTANTIATE_TEST_SUITE_P(Cases, StrcpynTest, testing::ValuesIn(kCopyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Strcpyn, NullBufferOrZeroSizeWritesNothing) {
  wchar_t buffer[2] = {L'x', L'x'};
  // A null destination gives back null, and a zero size returns the buffer with its first
  // character unchanged, so not even a terminator is written.
  EXPECT_EQ(Tovek::strcpyn(nullptr, L"abc", 4), nullptr);
  EXPECT_EQ(Tovek::strcpyn(buffer, L"abc", 0), buffer);
  EXPECT_EQ(buffer[0], L'x');
}

struct EqualCase {
  const char* name;
  const wchar_t* a;
  const wchar_t* b;
  bool equal;
};

// Folding reaches letters beyond ASCII, with final sigma and long s matching their capitals, but
// never maps an accented letter to its base letter or one ASCII punctuation mark to another; null
// equals only null, never the empty string.
const EqualCase kEqualCases[] = {
    {"Same", L"Text", L"Text", true},
    {"AsciiCase", L"GetCapabilities", L"GETcapabilities", true},
    {"Empty", L"", L"", true},
    {"Prefix", L"abc", L"abcd", false},
    {"PrefixOther", L"abcd", L"abc", false},
    {"EmptyAndText", L"", L"a", false},
    {"Different", L"abc", L"abd", false},
    {"Latin1", L"\u00C9T\u00C9", L"\u00E9t\u00E9", true},
    {"Cyrillic", L"\u041C\u043E\u0441\u043A\u0432\u0430", L"\u043C\u041E\u0421\u041A\u0412\u0410",
     true},
    {"Greek", L"\u03A3\u039F\u03A6\u0399\u0391", L"\u03C3\u03BF\u03C6\u03B9\u03B1", true},
    {"FinalSigma", L"\u03C2", L"\u03A3", true},
    {"LongS", L"\u017F", L"S", true},
    {"NoFoldAcrossLetters", L"\u00E9", L"e", false},
    {"PunctuationNotFolded", L"[", L"{", false},
    {"BothNull", nullptr, nullptr, true},
    {"NullAndText", nullptr, L"", false},
    {"TextAndNull", L"", nullptr, false},
};

class StriequTest : public testing::TestWithParam<EqualCase> {};

TEST_P(StriequTest, ComparesIgnoringCase) {
  const EqualCase& c = GetParam();
  EXPECT_EQ(Tovek::striequ(c.a, c.b), c.equal);
  // Each case is checked in both argument orders, so striequ must be symmetric, null cases
  // included.
  EXPECT_EQ(Tovek::striequ(c.b, c.a), c.equal);
}

INSTANTIATE_TEST_SUITE_P(Cases, StriequTest, testing::ValuesIn(kEqualCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
