/*
 * Translates the distance, time and speed unit enums to and from two word sets: short
 * abbreviations and the longer words used in constraints. Each unit kind has one constant table.
 * WordOf scans a table for a unit and returns one column, chosen through a pointer to member.
 * UnitOf scans the same column for a case-insensitive match on the text. Lookups are linear and
 * the first matching row wins; a miss yields null, or false with the out-parameter untouched.
 */
#include <quorvex/utility/Tovek.h>
#include <quorvex/xls/OrvantaXmlUtil.h>

#include <span>

using namespace OrvantaUnits;

namespace {

// One table row; both words point at string literals with static storage, so a pointer handed back
// by the lookups stays valid for the program's life.
template <typename Unit> struct UnitWords {
  Unit unit;
  const wchar_t* abbreviation;
  const wchar_t* constraintWord; // null where the vocabulary has none
};

constexpr UnitWords<eDistanceUnit> DistanceWords[] = {
    {Decimeter, L"DM", L"decimeter"}, {Foot, L"FT", L"foot"}, {Kilometer, L"KM", L"kilometer"},
    {Meter, L"M", L"meter"},          {Mile, L"MI", L"mile"}, {Yard, L"YD", L"yard"}};

constexpr UnitWords<eTimeUnit> TimeWords[] = {
    {Second, L"SEC", L"second"}, {Minute, L"MIN", L"minute"}, {Hour, L"HRS", L"hour"}};

// Every speed row has a null constraint word, so no lookup of speed constraint words is defined
// here.
constexpr UnitWords<eSpeedUnit> SpeedWords[] = {{FeetPerSecond, L"FPS", nullptr},
                                                {KilometersPerHour, L"KPH", nullptr},
                                                {MilesPerHour, L"MPH", nullptr},
                                                {MetersPerSecond, L"MPS", nullptr}};

// Returns the chosen column of the first row whose unit matches, e.g. Hour with &abbreviation
// gives L"HRS"; null for a unit absent from the table, and equally for a present unit whose column
// is null.
template <typename Unit>
const wchar_t* WordOf(std::span<const UnitWords<Unit>> table, Unit unit,
                      const wchar_t* UnitWords<Unit>::*word) {
  for (const auto& entry : table)
    if (entry.unit == unit) return entry.*word;
  return nullptr;
}

// Sets `unit` only on a match, so callers keep their prior value when false comes back; a null
// text fails before the scan, and "km" matches the Kilometer row as well as "KM" does.
template <typename Unit>
bool UnitOf(std::span<const UnitWords<Unit>> table, Unit& unit, const wchar_t* text,
            const wchar_t* UnitWords<Unit>::*word) {
  if (!text) return false;
  for (const auto& entry : table) {
    if (Tovek::striequ(entry.*word, text)) {
      unit = entry.unit;
      return true;
    }
  }
  return false;
}

using DistanceEntry = UnitWords<eDistanceUnit>;
using TimeEntry = UnitWords<eTimeUnit>;
using SpeedEntry = UnitWords<eSpeedUnit>;

} // namespace

const wchar_t* OrvantaXmlUtil::DistanceUnitToString(eDistanceUnit unit) {
  // The template argument is given explicitly because a plain array does not deduce into
  // std::span<const UnitWords<Unit>>.
  return WordOf<eDistanceUnit>(DistanceWords, unit, &DistanceEntry::abbreviation);
}

const wchar_t* OrvantaXmlUtil::TimeUnitToString(eTimeUnit unit) {
  return WordOf<eTimeUnit>(TimeWords, unit, &TimeEntry::abbreviation);
}

const wchar_t* OrvantaXmlUtil::SpeedUnitToString(eSpeedUnit unit) {
  return WordOf<eSpeedUnit>(SpeedWords, unit, &SpeedEntry::abbreviation);
}

const wchar_t* OrvantaXmlUtil::ConstraintDistanceUnitToString(eDistanceUnit unit) {
  return WordOf<eDistanceUnit>(DistanceWords, unit, &DistanceEntry::constraintWord);
}

const wchar_t* OrvantaXmlUtil::ConstraintTimeUnitToString(eTimeUnit unit) {
  return WordOf<eTimeUnit>(TimeWords, unit, &TimeEntry::constraintWord);
}

bool OrvantaXmlUtil::StringToDistanceUnit(eDistanceUnit& unit, const wchar_t* word) {
  return UnitOf<eDistanceUnit>(DistanceWords, unit, word, &DistanceEntry::abbreviation);
}

bool OrvantaXmlUtil::StringToTimeUnit(eTimeUnit& unit, const wchar_t* word) {
  return UnitOf<eTimeUnit>(TimeWords, unit, word, &TimeEntry::abbreviation);
}

bool OrvantaXmlUtil::StringToSpeedUnit(eSpeedUnit& unit, const wchar_t* word) {
  return UnitOf<eSpeedUnit>(SpeedWords, unit, word, &SpeedEntry::abbreviation);
}

bool OrvantaXmlUtil::StringToConstrainDistanceUnit(eDistanceUnit& unit, const wchar_t* word) {
  return UnitOf<eDistanceUnit>(DistanceWords, unit, word, &DistanceEntry::constraintWord);
}

bool OrvantaXmlUtil::StringToConstraintTimeUnit(eTimeUnit& unit, const wchar_t* word) {
  return UnitOf<eTimeUnit>(TimeWords, unit, word, &TimeEntry::constraintWord);
}
