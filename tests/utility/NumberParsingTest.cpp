/*
 * Tests Tovek::StringToInt and StringToDouble. Without an end pointer the text, apart from
 * surrounding whitespace, must be exactly one decimal number; otherwise the call returns false and
 * leaves the out value as it was. With an end pointer the parse stops after the number and reports
 * where it stopped, or leaves end at the start on failure. Table rows are checked for both result
 * and value against the kUntouched sentinel. A last test moves LC_NUMERIC to a decimal-comma
 * locale to show that parsing does not follow the process locale.
 */
#include <quorvex/utility/Tovek.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

namespace {

// A sentinel no success row produces, so any write by a failed parse is caught.
constexpr int kUntouched = -12345;

struct IntCase {
  const char* name;
  const wchar_t* text;
  bool ok;
  int value;
};

// The range is exactly int: 2147483647 passes and one more fails. A single sign must sit right
// before the digits, blanks are allowed only around the number, and only ASCII digits count.
const IntCase kIntCases[] = {
    {"Plain", L"42", true, 42},
    {"Negative", L"-17", true, -17},
    {"PlusSign", L"+8", true, 8},
    {"LeadingZeros", L"007", true, 7},
    {"Blanks", L" \t 12 \r\n", true, 12},
    {"Max", L"2147483647", true, 2147483647},
    {"Min", L"-2147483648", true, std::numeric_limits<int>::min()},
    {"AboveMax", L"2147483648", false, 0},
    {"BelowMin", L"-2147483649", false, 0},
    {"HugeDigits", L"99999999999999999999999", false, 0},
    {"Empty", L"", false, 0},
    {"OnlyBlanks", L"   ", false, 0},
    {"OnlySign", L"-", false, 0},
    {"DoubleSign", L"+-3", false, 0},
    {"SignAfterBlank", L"- 3", false, 0},
    {"TrailingText", L"12abc", false, 0},
    {"Decimal", L"1.5", false, 0},
    {"Hex", L"0x10", false, 0},
    {"InnerBlank", L"1 2", false, 0},
    {"ArabicIndicDigits", L"\u0661\u0662", false, 0},
};

class IntTest : public testing::TestWithParam<IntCase> {};

TEST_P(IntTest, Parses) {
  const IntCase& c = GetParam();
  int value = kUntouched;
  EXPECT_EQ(Tovek::StringToInt(c.text, &value), c.ok);
  // A failed parse must leave the sentinel, so writing a partial result counts as a failure.
  EXPECT_EQ(value, c.ok ? c.value : kUntouched);
}

INSTANTIATE_TEST_SUITE_P(Texts, IntTest, testing::ValuesIn(kIntCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct DoubleCase {
  const char* name;
  const wchar_t* text;
  bool ok;
  double value;
};

// A leading or trailing point is fine but a lone point is not; an exponent needs digits; 1e400 and
// 1e-400 fail while the subnormal 4.9e-324 passes; inf, nan and hex forms fail.
const DoubleCase kDoubleCases[] = {
    {"Integer", L"3", true, 3.0},         {"Point", L"1.5", true, 1.5},
    {"Negative", L"-0.25", true, -0.25},  {"PlusSign", L"+2.5", true, 2.5},
    {"LeadingPoint", L".5", true, 0.5},   {"TrailingPoint", L"5.", true, 5.0},
    {"Exponent", L"1.5e3", true, 1500.0}, {"NegativeExponent", L"25E-2", true, 0.25},
    {"Blanks", L"  7.5  ", true, 7.5},    {"Subnormal", L"4.9e-324", true, 4.9e-324},
    {"Overflow", L"1e400", false, 0},     {"Underflow", L"1e-400", false, 0},
    {"Comma", L"1,5", false, 0},          {"Infinity", L"inf", false, 0},
    {"NotANumber", L"nan", false, 0},     {"Hex", L"0x1p3", false, 0},
    {"OnlyPoint", L".", false, 0},        {"PointExponent", L".e1", false, 0},
    {"OpenExponent", L"1e", false, 0},    {"DoubleSign", L"-+1", false, 0},
    {"TrailingMinus", L"1-", false, 0},   {"Empty", L"", false, 0},
};

class DoubleTest : public testing::TestWithParam<DoubleCase> {};

TEST_P(DoubleTest, Parses) {
  const DoubleCase& c = GetParam();
  // The int sentinel converts exactly to double, so the equality check below is exact.
  double value = kUntouched;
  EXPECT_EQ(Tovek::StringToDouble(c.text, &value), c.ok);
  EXPECT_EQ(value, c.ok ? c.value : kUntouched);
}

INSTANTIATE_TEST_SUITE_P(Texts, DoubleTest, testing::ValuesIn(kDoubleCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NumberParsing, EndPointsAfterTheNumber) {
  const wchar_t* text = L" 12px";
  wchar_t* end = nullptr;
  int value = 0;
  // With an end pointer, trailing text is allowed: " 12px" gives 12 and end after one blank and
  // two digits, at text+3.
  ASSERT_TRUE(Tovek::StringToInt(text, &value, &end));
  EXPECT_EQ(value, 12);
  EXPECT_EQ(end, text + 3);

  const wchar_t* decimal = L"-1.5e2,3";
  double number = 0;
  // "-1.5e2" is six characters, so end stops at the comma, and the value is -150.
  ASSERT_TRUE(Tovek::StringToDouble(decimal, &number, &end));
  EXPECT_EQ(number, -150.0);
  EXPECT_EQ(end, decimal + 6);

  // An exponent without digits is not part of the number.
  const wchar_t* open = L"2e+";
  ASSERT_TRUE(Tovek::StringToDouble(open, &number, &end));
  EXPECT_EQ(number, 2.0);
  EXPECT_EQ(end, open + 1);
}

TEST(NumberParsing, FailureLeavesEndAtStart) {
  const wchar_t* text = L"abc";
  wchar_t* end = nullptr;
  int value = kUntouched;
  EXPECT_FALSE(Tovek::StringToInt(text, &value, &end));
  // On failure end is the start of the text itself, not a position after any blanks.
  EXPECT_EQ(end, text);
  EXPECT_EQ(value, kUntouched);
}

TEST(NumberParsing, NullArguments) {
  int value = kUntouched;
  double number = kUntouched;
  // A null text or a null out pointer both fail and write nothing.
  EXPECT_FALSE(Tovek::StringToInt(nullptr, &value));
  EXPECT_FALSE(Tovek::StringToInt(L"1", nullptr));
  EXPECT_FALSE(Tovek::StringToDouble(nullptr, &number));
  EXPECT_FALSE(Tovek::StringToDouble(L"1", nullptr));
  EXPECT_EQ(value, kUntouched);
  EXPECT_EQ(number, kUntouched);
}

// Switches LC_NUMERIC to a locale with a decimal comma (the installed one,
// or one compiled once into the build tree with localedef) and back.
class DecimalCommaLocale {
public:
  // Saves the current LC_NUMERIC name and LOCPATH first, then tries the installed locale. Failing
  // that, it builds one under the test binary directory, only if it is not there yet, points
  // LOCPATH at it and tries again. If both attempts fail the locale is left as it was, and
  // active() reports false.
  DecimalCommaLocale() : previous_(std::setlocale(LC_NUMERIC, nullptr)) {
    if (const char* path = std::getenv("LOCPATH")) oldLocPath_ = path;
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) return;
    const std::string root = QX_TEST_BINARY_DIR "/locale";
    const std::string build = "mkdir -p '" + root + "' && (test -d '" + root +
                              "/de_DE.UTF-8' || localedef -i de_DE -f UTF-8 '" + root +
                              "/de_DE.UTF-8' >/dev/null 2>&1)";
    if (std::system(build.c_str()) != 0) return;
    setenv("LOCPATH", root.c_str(), 1);
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  }
  // Restores the locale and LOCPATH, unsetting LOCPATH if there was none, so later tests see the
  // process as before.
  ~DecimalCommaLocale() {
    std::setlocale(LC_NUMERIC, previous_.c_str());
    if (oldLocPath_)
      setenv("LOCPATH", oldLocPath_->c_str(), 1);
    else
      unsetenv("LOCPATH");
  }
  // True only if the decimal point really became a comma.
  bool active() const { return std::localeconv()->decimal_point == std::string(","); }

private:
  std::string previous_;
  std::optional<std::string> oldLocPath_;
};

TEST(NumberParsing, IgnoresProcessLocale) {
  const DecimalCommaLocale locale;
  // Skipped rather than passed when no such locale could be set up.
  if (!locale.active()) GTEST_SKIP() << "no locale with a decimal comma";
  double value = 0;
  EXPECT_TRUE(Tovek::StringToDouble(L"1.5", &value));
  EXPECT_EQ(value, 1.5);
  double other = 0;
  // Under the comma locale "1.5" still parses and "1,5" still fails.
  EXPECT_FALSE(Tovek::StringToDouble(L"1,5", &other));
}

} // namespace
