#pragma once

// Requests to and answers from the location-services server.

#include <quorvex/Export.h>
#include <quorvex/xls/OrvantaUnits.h>

class QX_EXPORT OrvantaXmlUtil {
public:
  // Unit words. Requests and answers use abbreviations ("KM", "SEC", "MPH");
  // payload constraints use lower-case words ("kilometer", "second"). A value
  // outside its enumeration gives null. A word is matched without regard to
  // case against its own vocabulary only; no match gives false and leaves
  // `unit` as it was.
  static const wchar_t* DistanceUnitToString(OrvantaUnits::eDistanceUnit unit);
  static const wchar_t* TimeUnitToString(OrvantaUnits::eTimeUnit unit);
  static const wchar_t* SpeedUnitToString(OrvantaUnits::eSpeedUnit unit);
  static const wchar_t* ConstraintDistanceUnitToString(OrvantaUnits::eDistanceUnit unit);
  static const wchar_t* ConstraintTimeUnitToString(OrvantaUnits::eTimeUnit unit);
  static bool StringToDistanceUnit(OrvantaUnits::eDistanceUnit& unit, const wchar_t* word);
  static bool StringToTimeUnit(OrvantaUnits::eTimeUnit& unit, const wchar_t* word);
  static bool StringToSpeedUnit(OrvantaUnits::eSpeedUnit& unit, const wchar_t* word);
  static bool StringToConstrainDistanceUnit(OrvantaUnits::eDistanceUnit& unit, const wchar_t* word);
  static bool StringToConstraintTimeUnit(OrvantaUnits::eTimeUnit& unit, const wchar_t* word);
};
