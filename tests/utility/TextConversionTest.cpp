/*
 * Tests the conversions between 8-bit text and wide strings, whose rule is that any byte sequence
 * survives a round trip. StringToWString decodes valid UTF-8 and maps each byte outside a valid
 * sequence to an escape character from 0xDC80 to 0xDCFF. The 8-bit writers WStringToString,
 * WStringToNewString and WStringToExistingString turn those escapes back into their bytes, while
 * WStringToNewUTF8String writes U+FFFD instead so its output stays valid UTF-8. The tested writers
 * replace lone surrogates and out-of-range values with U+FFFD, and the bounded writer cuts only on
 * character boundaries.
 */
#include <quorvex/utility/Tovek.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Each case gives the input bytes and the exact wide string they must decode to.
struct DecodeCase {
  const char* name;
  std::string bytes;
  std::wstring wide;
};

// The escape that a byte which is not valid UTF-8 decodes to.
constexpr wchar_t E(unsigned char byte) {
  // E(0xE9) is 0xDC00 + 0xE9 = 0xDCE9; the tests use it only for bytes from 0x80 up, since bytes
  // below 0x80 decode to themselves.
  return static_cast<wchar_t>(0xDC00 + byte);
}

// Valid UTF-8 decodes to its characters; every byte that is not part of a
// valid sequence comes out on its own as its escape.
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
    {"Latin1Byte", "caf\xE9", std::wstring{L'c', L'a', L'f', E(0xE9)}},
    {"StrayContinuation",
     "a\x80"
     "b",
     std::wstring{L'a', E(0x80), L'b'}},
    {"OverlongSlash", "\xC0\xAF", std::wstring{E(0xC0), E(0xAF)}},
    {"OverlongThreeByte", "\xE0\x80\xAF", std::wstring{E(0xE0), E(0x80), E(0xAF)}},
    {"OverlongFourByte", "\xF0\x80\x80\xAF", std::wstring{E(0xF0), E(0x80), E(0x80), E(0xAF)}},
    {"EncodedHighSurrogate", "\xED\xA0\x80", std::wstring{E(0xED), E(0xA0), E(0x80)}},
    {"EncodedLowSurrogate", "\xED\xB2\x80", std::wstring{E(0xED), E(0xB2), E(0x80)}},
    {"EncodedSurrogatePair", "\xED\xA0\xBD\xED\xB7\xBA",
     std::wstring{E(0xED), E(0xA0), E(0xBD), E(0xED), E(0xB7), E(0xBA)}},
    {"BeyondUnicode", "\xF4\x90\x80\x80", std::wstring{E(0xF4), E(0x90), E(0x80), E(0x80)}},
    {"LeadByteF5", "\xF5\x80", std::wstring{E(0xF5), E(0x80)}},
    {"ByteFF", "\xFF", std::wstring{E(0xFF)}},
    {"TruncatedAtEnd", "ab\xE2\x82", std::wstring{L'a', L'b', E(0xE2), E(0x82)}},
    {"TruncatedBeforeAscii", "\xF0\x9F\x97Z", std::wstring{E(0xF0), E(0x9F), E(0x97), L'Z'}},
    {"TruncatedBeforeLead", "\xC3\xC3\xA9", std::wstring{E(0xC3), L'\u00E9'}},
    {"ValidAfterInvalid", "\xE9\xC3\xA9", std::wstring{E(0xE9), L'\u00E9'}},
    {"Windows1252Name",
     "Stra\xDF"
     "e_\x80.gml",
     std::wstring{L'S', L't', L'r', L'a', E(0xDF), L'e', L'_', E(0x80), L'.', L'g', L'm', L'l'}},
};

class DecodeTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, DecodesAndRoundTripsExactly) {
  const DecodeCase& c = GetParam();
  const std::wstring wide = Tovek::StringToWString(c.bytes.c_str());
  EXPECT_EQ(wide, c.wide);
  // Every 8-bit way back gives exactly the bytes that came in.
  EXPECT_EQ(Tovek::WStringToString(wide.c_str()), c.bytes);
  const std::unique_ptr<char[]> copy(Tovek::WStringToNewString(wide.c_str()));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(std::string(copy.get()), c.bytes);
  // One byte beyond the input length is exactly enough room for the whole text and its terminator,
  // so the bounded writer cuts nothing here.
  std::string buffer(c.bytes.size() + 1, '#');
  Tovek::WStringToExistingString(buffer.data(), buffer.size(), wide.c_str());
  EXPECT_EQ(std::string(buffer.c_str()), c.bytes);
  // The UTF-8 copy, which goes into documents, stays valid UTF-8: each
  // escape becomes U+FFFD.
  int length = 0;
  // length is an output parameter receiving the byte count of the returned copy.
  const std::unique_ptr<char[]> utf8(Tovek::WStringToNewUTF8String(wide.c_str(), length));
  ASSERT_NE(utf8, nullptr);
  std::wstring expected;
  for (const wchar_t ch : c.wide)
    expected += ch >= E(0x80) && ch <= E(0xFF) ? L'\uFFFD' : ch;
  EXPECT_EQ(Tovek::StringToWString(utf8.get()), expected);
}

INSTANTIATE_TEST_SUITE_P(Bytes, DecodeTest, testing::ValuesIn(kDecodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct EncodeCase {
  const char* name;
  std::wstring wide;
  std::string bytes;
};

// A high surrogate followed by a low one combines into a single four-byte character, while a lone
// half, a value above 0x10FFFF or a negative value each become the UTF-8 form of U+FFFD.
const EncodeCase kEncodeCases[] = {
    {"Ascii", L"abc", "abc"},
    {"TwoByte", L"\u00E9", "\xC3\xA9"},
    {"ThreeByte", L"\u20AC", "\xE2\x82\xAC"},
    {"FourByte", L"\U0001F5FA", "\xF0\x9F\x97\xBA"},
    {"LoneHighSurrogate", std::wstring{L'a', wchar_t(0xD800), L'b'},
     "a\xEF\xBF\xBD"
     "b"},
    {"LoneLowSurrogate", std::wstring{wchar_t(0xDC00)}, "\xEF\xBF\xBD"},
    {"LowSurrogateBelowEscapes", std::wstring{wchar_t(0xDC7F)}, "\xEF\xBF\xBD"},
    {"SurrogatePair", std::wstring{wchar_t(0xD83D), wchar_t(0xDDFA)}, "\xF0\x9F\x97\xBA"},
    {"BeyondUnicode", std::wstring{wchar_t(0x110000)}, "\xEF\xBF\xBD"},
    {"Negative", std::wstring{wchar_t(-1)}, "\xEF\xBF\xBD"},
};

class EncodeTest : public testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeTest, EncodesEveryForm) {
  const EncodeCase& c = GetParam();
  EXPECT_EQ(Tovek::WStringToString(c.wide.c_str()), c.bytes);

  // length starts at -1 so the test can see it overwritten with the byte count, terminator
  // excluded.
  int length = -1;
  const std::unique_ptr<char[]> copy(Tovek::WStringToNewUTF8String(c.wide.c_str(), length));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(std::string(copy.get()), c.bytes);
  EXPECT_EQ(length, static_cast<int>(c.bytes.size()));

  const std::unique_ptr<char[]> plain(Tovek::WStringToNewString(c.wide.c_str()));
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(std::string(plain.get()), c.bytes);
}

TEST(TextConversion, EscapesBecomeTheirBytesOnlyIn8BitTexts) {
  // A high surrogate before an escape is no pair: the escape keeps its byte.
  const std::wstring wide{L'a', wchar_t(0xD83D), E(0xE9), L'b'};
  // The 8-bit writer gives U+FFFD for the unpaired surrogate but the single byte 0xE9 for the
  // escape after it.
  EXPECT_EQ(Tovek::WStringToString(wide.c_str()), "a\xEF\xBF\xBD\xE9"
                                                  "b");
  int length = 0;
  const std::unique_ptr<char[]> utf8(Tovek::WStringToNewUTF8String(wide.c_str(), length));
  ASSERT_NE(utf8, nullptr);
  // The UTF-8 writer replaces both the unpaired surrogate and the escape with U+FFFD.
  EXPECT_EQ(std::string(utf8.get()), "a\xEF\xBF\xBD\xEF\xBF\xBD"
                                     "b");
}

INSTANTIATE_TEST_SUITE_P(Wide, EncodeTest, testing::ValuesIn(kEncodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TextConversion, NullTexts) {
  // Null input gives an empty string from the string-returning conversions and null from the
  // allocating ones, and the length output is reset to 0.
  EXPECT_EQ(Tovek::StringToWString(nullptr), L"");
  EXPECT_EQ(Tovek::WStringToString(nullptr), "");
  EXPECT_EQ(Tovek::WStringToNewString(nullptr), nullptr);
  int length = 7;
  EXPECT_EQ(Tovek::WStringToNewUTF8String(nullptr, length), nullptr);
  EXPECT_EQ(length, 0);
}

TEST(TextConversion, EmptyTextGivesEmptyCopy) {
  int length = 7;
  // Unlike null input, an empty input still yields an allocated buffer holding only the
  // terminator.
  const std::unique_ptr<char[]> copy(Tovek::WStringToNewUTF8String(L"", length));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy[0], '\0');
  EXPECT_EQ(length, 0);
}

TEST(TextConversion, EveryByteSurvivesOnItsOwn) {
  // Every byte value 1..255 on its own decodes to one character and comes
  // back as itself.
  for (int b = 1; b < 256; ++b) {
    // Byte 0 is left out because it would end the string at once; 1 to 0x7F decode to themselves
    // and 0x80 to 0xFF to E(byte).
    const char bytes[] = {static_cast<char>(b), '\0'};
    const std::wstring wide = Tovek::StringToWString(bytes);
    ASSERT_EQ(wide, std::wstring(1, b < 0x80 ? static_cast<wchar_t>(b)
                                             : E(static_cast<unsigned char>(b))))
        << b;
    EXPECT_EQ(Tovek::WStringToString(wide.c_str()), std::string(bytes)) << b;
  }
}

// size is the buffer capacity in bytes including the terminator, so at most size - 1 text bytes
// are written. For example, MidFourByte's size 10 leaves 9 bytes; after the 6 bytes of the first
// three characters, the four-byte character needs 10 and is dropped whole.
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
  // Four sentinel bytes past size catch any write beyond the capacity.
  std::string buffer(c.size + 4, '#');
  // The bounded writer returns its buffer on success.
  EXPECT_EQ(Tovek::WStringToExistingString(buffer.data(), c.size, L"a\u00E9\u20AC\U0001F5FA"),
            buffer.data());
  EXPECT_EQ(std::string(buffer.c_str()), c.expected);
  // Nothing is written past the given size.
  EXPECT_EQ(buffer.substr(c.size), std::string(4, '#'));
}

INSTANTIATE_TEST_SUITE_P(Sizes, ExistingStringTest, testing::ValuesIn(kCutCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TextConversion, CutKeepsEscapedBytesWhole) {
  // "caf\xE9\xC3\xA9": an escaped byte, then a two-byte character.
  const std::wstring wide = Tovek::StringToWString("caf\xE9\xC3\xA9");
  char buffer[8];
  // Size 5 leaves room for four bytes: "caf" plus the escape, which writes back as the single byte
  // 0xE9. Size 6 leaves five, one short of the two-byte character, so the output does not change;
  // size 7 fits it.
  Tovek::WStringToExistingString(buffer, 5, wide.c_str());
  EXPECT_EQ(std::string(buffer), "caf\xE9");
  Tovek::WStringToExistingString(buffer, 6, wide.c_str());
  EXPECT_EQ(std::string(buffer), "caf\xE9");
  Tovek::WStringToExistingString(buffer, 7, wide.c_str());
  EXPECT_EQ(std::string(buffer), "caf\xE9\xC3\xA9");
}

TEST(TextConversion, ExistingStringEdgeArguments) {
  char buffer[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(Tovek::WStringToExistingString(nullptr, 4, L"abc"), nullptr);
  // A zero size returns null, unlike strcpyn, which returns the buffer, and leaves the buffer
  // untouched; a null source writes only the terminator.
  EXPECT_EQ(Tovek::WStringToExistingString(buffer, 0, L"abc"), nullptr);
  EXPECT_EQ(buffer[0], 'x');
  EXPECT_EQ(Tovek::WStringToExistingString(buffer, 4, nullptr), buffer);
  EXPECT_EQ(buffer[0], '\0');
}

} // namespace
