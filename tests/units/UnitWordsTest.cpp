// Unit words in both directions, each vocabulary on its own.

#include <quorvex/xls/OrvantaXmlUtil.h>

#include <gtest/gtest.h>

#include <cwctype>
#include <iterator>
#include <string>

namespace {

using namespace OrvantaUnits;
using U = OrvantaXmlUtil;

// Unit only ties a table to its enum type; value is an int so out-of-range values such as -1 or 6
// can be listed.
template <typename Unit> struct WordCase {
  int value;
  const wchar_t* abbreviation;   // null: no word
  const wchar_t* constraintWord; // null: no word
};

// Distance values 0 to 5 have both kinds of word; 6 and -1 must give null, not an empty string.
const WordCase<eDistanceUnit> DistanceCases[] = {{0, L"DM", L"decimeter"}, {1, L"FT", L"foot"},
                                                 {2, L"KM", L"kilometer"}, {3, L"M", L"meter"},
                                                 {4, L"MI", L"mile"},      {5, L"YD", L"yard"},
                                                 {6, nullptr, nullptr},    {-1, nullptr, nullptr}};

// Time values start at 1000; 0, 3 and 1003 have no word in either vocabulary.
const WordCase<eTimeUnit> TimeCases[] = {{1000, L"SEC", L"second"}, {1001, L"MIN", L"minute"},
                                         {1002, L"HRS", L"hour"},   {0, nullptr, nullptr},
                                         {3, nullptr, nullptr},     {1003, nullptr, nullptr}};

// Speed has abbreviations only, and there is no constraint-word function for it.
const WordCase<eSpeedUnit> SpeedCases[] = {{0, L"FPS", nullptr},
                                           {1, L"KPH", nullptr},
                                           {2, L"MPH", nullptr},
                                           {3, L"MPS", nullptr},
                                           {4, nullptr, nullptr}};

// A null expectation demands a null pointer; the value is streamed so a failure names the case.
void ExpectWord(const wchar_t* actual, const wchar_t* expected, int value) {
  if (!expected) {
    EXPECT_EQ(actual, nullptr) << value;
  } else {
    EXPECT_STREQ(actual, expected) << value;
  }
}

// Every value goes through both word functions of its kind, so a word missing from one vocabulary
// shows up as a null check.
TEST(UnitWords, ValuesToWords) {
  for (const auto& c : DistanceCases) {
    ExpectWord(U::DistanceUnitToString(static_cast<eDistanceUnit>(c.value)), c.abbreviation,
               c.value);
    ExpectWord(U::ConstraintDistanceUnitToString(static_cast<eDistanceUnit>(c.value)),
               c.constraintWord, c.value);
  }
  for (const auto& c : TimeCases) {
    ExpectWord(U::TimeUnitToString(static_cast<eTimeUnit>(c.value)), c.abbreviation, c.value);
    ExpectWord(U::ConstraintTimeUnitToString(static_cast<eTimeUnit>(c.value)), c.constraintWord,
               c.value);
  }
  for (const auto& c : SpeedCases)
    ExpectWord(U::SpeedUnitToString(static_cast<eSpeedUnit>(c.value)), c.abbreviation, c.value);
}

// Each word in upper, lower and mixed case maps back to its value through
// its own function only.
std::wstring Lower(std::wstring s) {
  // towlower and towupper change only letters, so the digit-free words here keep their length.
  for (auto& c : s)
    c = static_cast<wchar_t>(std::towlower(c));
  return s;
}
std::wstring Upper(std::wstring s) {
  for (auto& c : s)
    c = static_cast<wchar_t>(std::towupper(c));
  return s;
}
// Flips the case of every second character from index 0 of the given text: "meter" becomes "MeTeR"
// and "KM" becomes "kM".
std::wstring Mixed(std::wstring s) {
  for (std::size_t i = 0; i < s.size(); i += 2)
    s[i] = static_cast<wchar_t>(std::iswupper(s[i]) ? std::towlower(s[i]) : std::towupper(s[i]));
  return s;
}

// word is a pointer to member choosing which column to test; rows with a null word are skipped.
template <typename Unit, typename Parse>
void ExpectWordsParse(const WordCase<Unit>* begin, const WordCase<Unit>* end,
                      const wchar_t* WordCase<Unit>::*word, Parse parse) {
  for (auto c = begin; c != end; ++c) {
    if (!((*c).*word)) continue;
    for (const std::wstring& spelling : {Lower((*c).*word), Upper((*c).*word), Mixed((*c).*word)}) {
      // Seeded with a value no table holds, so a parse that reports success without writing its
      // out value fails the next check.
      Unit unit = static_cast<Unit>(-7);
      EXPECT_TRUE(parse(unit, spelling.c_str())) << spelling;
      EXPECT_EQ(static_cast<int>(unit), c->value) << spelling;
    }
  }
}

// Each column is checked against its own parser only; crossings between vocabularies are tested
// below.
TEST(UnitWords, WordsToValuesIgnoreCase) {
  ExpectWordsParse(std::begin(DistanceCases), std::end(DistanceCases),
                   &WordCase<eDistanceUnit>::abbreviation, U::StringToDistanceUnit);
  ExpectWordsParse(std::begin(DistanceCases), std::end(DistanceCases),
                   &WordCase<eDistanceUnit>::constraintWord, U::StringToConstrainDistanceUnit);
  ExpectWordsParse(std::begin(TimeCases), std::end(TimeCases), &WordCase<eTimeUnit>::abbreviation,
                   U::StringToTimeUnit);
  ExpectWordsParse(std::begin(TimeCases), std::end(TimeCases), &WordCase<eTimeUnit>::constraintWord,
                   U::StringToConstraintTimeUnit);
  ExpectWordsParse(std::begin(SpeedCases), std::end(SpeedCases),
                   &WordCase<eSpeedUnit>::abbreviation, U::StringToSpeedUnit);
}

// One conversion with its out value seen as an int.
template <typename Unit, bool (*Parse)(Unit&, const wchar_t*)>
bool ParseAsInt(const wchar_t* word, int& value) {
  // The out value starts as the caller's int and is copied back even on failure, so an untouched
  // out value returns the caller's number unchanged.
  auto unit = static_cast<Unit>(value);
  const bool ok = Parse(unit, word);
  value = unit;
  return ok;
}

TEST(UnitWords, EachFunctionKnowsOnlyItsOwnVocabulary) {
  // Each instance has the same signature, so one table can mix all five parsers.
  constexpr auto Distance = ParseAsInt<eDistanceUnit, U::StringToDistanceUnit>;
  constexpr auto ConstraintDistance = ParseAsInt<eDistanceUnit, U::StringToConstrainDistanceUnit>;
  constexpr auto Time = ParseAsInt<eTimeUnit, U::StringToTimeUnit>;
  constexpr auto ConstraintTime = ParseAsInt<eTimeUnit, U::StringToConstraintTimeUnit>;
  constexpr auto Speed = ParseAsInt<eSpeedUnit, U::StringToSpeedUnit>;
  // Refused words: the other vocabulary's word, plurals, a prefix, an extra letter, the empty
  // string and null.
  const struct {
    bool (*parse)(const wchar_t*, int&);
    const wchar_t* word;
  } refused[] = {
      {Distance, L"kilometer"},
      {Distance, L"KMS"},
      {Distance, L"K"},
      {ConstraintDistance, L"KM"},
      {ConstraintDistance, L"meters"},
      {Time, L"minute"},
      {Time, L"HR"},
      {ConstraintTime, L"MIN"},
      {ConstraintTime, L"hours"},
      {Speed, L"km/h"},
      {Speed, L""},
      {Speed, nullptr},
      {Distance, nullptr},
      {ConstraintTime, nullptr},
  };
  // Each must fail and leave the seeded 42 in place.
  for (const auto& r : refused) {
    int value = 42; // left as it was
    EXPECT_FALSE(r.parse(r.word, value)) << (r.word ? r.word : L"(null)");
    EXPECT_EQ(value, 42);
  }
}

} // namespace
