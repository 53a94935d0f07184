#include <quorvex/utility/Tovek.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

struct DecodeCase {
  const char* name;
  std::string bytes;
  std::wstring wide;
};

// Bytes that are not valid UTF-8 come out one by one as Latin-1.
const DecodeCase kDecodeCases[] = {
    {"Empty", "", L""},
    {"Ascii", "GetCapabilities?x=1", L"GetCapabilities?x=1"},
    {"TwoByte",
     "Stra\xC3\x9F"
     "e",
     L"Stra\u00DFe"},
    {"ThreeByte", "\xE2\x82\xAC 5", L"\u20AC 5"},
    {"FourByte", "\xF0\x9F\x97\xBA", L"\U0001F5FA"},
    {"HighestCodePoint", "\xF4\x8F\xBF\xBF", L"\U0010FFFF"},
    {"Latin1Byte", "caf\xE9", L"caf\u00E9"},
    {"StrayContinuation",
     "a\x80"
     "b",
     L"a\u0080b"},
    {"OverlongSlash", "\xC0\xAF", L"\u00C0\u00AF"},
    {"OverlongThreeByte", "\xE0\x80\xAF", L"\u00E0\u0080\u00AF"},
    {"EncodedSurrogate", "\xED\xA0\x80", L"\u00ED\u00A0\u0080"},
    {"BeyondUnicode", "\xF4\x90\x80\x80", L"\u00F4\u0090\u0080\u0080"},
    {"LeadByteF5", "\xF5\x80", L"\u00F5\u0080"},
    {"ByteFF", "\xFF", L"\u00FF"},
    {"TruncatedAtEnd", "ab\xE2\x82", L"ab\u00E2\u0082"},
    {"TruncatedBeforeAscii", "\xF0\x9F\x97Z", L"\u00F0\u009F\u0097Z"},
    {"ValidAfterInvalid", "\xE9\xC3\xA9", L"\u00E9\u00E9"},
};

class DecodeTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, DecodesAndRoundTrips) {
  const DecodeCase& c = GetParam();
  const std::wstring wide = Tovek::StringToWString(c.bytes.c_str());
  EXPECT_EQ(wide, c.wide);
  // Encoding the result and decoding again gives the same characters, so no
  // byte string loses anything on its way through a wide text.
  const std::string utf8 = Tovek::WStringToString(wide.c_str());
  EXPECT_EQ(Tovek::StringToWString(utf8.c_str()), c.wide);
}

INSTANTIATE_TEST_SUITE_P(Bytes, DecodeTest, testing::ValuesIn(kDecodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct EncodeCase {
  const char* name;
  std::wstring wide;
  std::string bytes;
};

const EncodeCase kEncodeCases[] = {
    {"Ascii", L"abc", "abc"},
    {"TwoByte", L"\u00E9", "\xC3\xA9"},
    {"ThreeByte", L"\u20AC", "\xE2\x82\xAC"},
    {"FourByte", L"\U0001F5FA", "\xF0\x9F\x97\xBA"},
    {"LoneHighSurrogate", std::wstring{L'a', wchar_t(0xD800), L'b'},
     "a\xEF\xBF\xBD"
     "b"},
    {"LoneLowSurrogate", std::wstring{wchar_t(0xDC00)}, "\xEF\xBF\xBD"},
    {"SurrogatePair", std::wstring{wchar_t(0xD83D), wchar_t(0xDDFA)}, "\xF0\x9F\x97\xBA"},
    {"BeyondUnicode", std::wstring{wchar_t(0x110000)}, "\xEF\xBF\xBD"},
    {"Negative", std::wstring{wchar_t(-1)}, "\xEF\xBF\xBD"},
};

class EncodeTest : public testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeTest, EncodesEveryForm) {
  const EncodeCase& c = GetParam();
  EXPECT_EQ(Tovek::WStringToString(c.wide.c_str()), c.bytes);

  int length = -1;
  const std::unique_ptr<char[]> copy(Tovek::WStringToNewUTF8String(c.wide.c_str(), length));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(std::string(copy.get()), c.bytes);
  EXPECT_EQ(length, static_cast<int>(c.bytes.size()));

  const std::unique_ptr<char[]> plain(Tovek::WStringToNewString(c.wide.c_str()));
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(std::string(plain.get()), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(Wide, EncodeTest, testing::ValuesIn(kEncodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TextConversion, NullTexts) {
  EXPECT_EQ(Tovek::StringToWString(nullptr), L"");
  EXPECT_EQ(Tovek::WStringToString(nullptr), "");
  EXPECT_EQ(Tovek::WStringToNewString(nullptr), nullptr);
  int length = 7;
  EXPECT_EQ(Tovek::WStringToNewUTF8String(nullptr, length), nullptr);
  EXPECT_EQ(length, 0);
}

TEST(TextConversion, EmptyTextGivesEmptyCopy) {
  int length = 7;
  const std::unique_ptr<char[]> copy(Tovek::WStringToNewUTF8String(L"", length));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy[0], '\0');
  EXPECT_EQ(length, 0);
}

TEST(TextConversion, EmbeddedLatin1ControlCharactersSurvive) {
  // Every byte value 1..255 on its own decodes to a character that encodes
  // and decodes back to itself.
  for (int b = 1; b < 256; ++b) {
    const char bytes[] = {static_cast<char>(b), '\0'};
    const std::wstring wide = Tovek::StringToWString(bytes);
    ASSERT_EQ(wide, std::wstring(1, static_cast<wchar_t>(b))) << b;
    EXPECT_EQ(Tovek::StringToWString(Tovek::WStringToString(wide.c_str()).c_str()), wide) << b;
  }
}

struct CutCase {
  const char* name;
  std::size_t size;
  std::string expected;
};

// L"a\u00E9\u20AC\U0001F5FA" is 1 + 2 + 3 + 4 = 10 bytes.
const CutCase kCutCases[] = {
    {"OnlyTerminator", 1, ""},
    {"OneByte", 2, "a"},
    {"MidTwoByte", 3, "a"},
    {"AfterTwoByte", 4, "a\xC3\xA9"},
    {"MidThreeByte", 6, "a\xC3\xA9"},
    {"AfterThreeByte", 7, "a\xC3\xA9\xE2\x82\xAC"},
    {"MidFourByte", 10, "a\xC3\xA9\xE2\x82\xAC"},
    {"Exact", 11, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x97\xBA"},
    {"Roomy", 64, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x97\xBA"},
};

class ExistingStringTest : public testing::TestWithParam<CutCase> {};

TEST_P(ExistingStringTest, CutsOnCharacterBoundary) {
  const CutCase& c = GetParam();
  std::string buffer(c.size + 4, '#');
  EXPECT_EQ(Tovek::WStringToExistingString(buffer.data(), c.size, L"a\u00E9\u20AC\U0001F5FA"),
            buffer.data());
  EXPECT_EQ(std::string(buffer.c_str()), c.expected);
  // Nothing is written past the given size.
  EXPECT_EQ(buffer.substr(c.size), std::string(4, '#'));
}

INSTANTIATE_TEST_SUITE_P(Sizes, ExistingStringTest, testing::ValuesIn(kCutCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TextConversion, ExistingStringEdgeArguments) {
  char buffer[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(Tovek::WStringToExistingString(nullptr, 4, L"abc"), nullptr);
  EXPECT_EQ(Tovek::WStringToExistingString(buffer, 0, L"abc"), nullptr);
  EXPECT_EQ(buffer[0], 'x');
  EXPECT_EQ(Tovek::WStringToExistingString(buffer, 4, nullptr), buffer);
  EXPECT_EQ(buffer[0], '\0');
}

} // namespace
