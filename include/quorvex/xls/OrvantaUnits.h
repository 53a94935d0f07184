#pragma once

// Units that location-service requests and answers name.

#include <cstdint>

namespace OrvantaUnits {

enum eDistanceUnit : std::int32_t {
  Decimeter = 0,
  Foot = 1,
  Kilometer = 2,
  Meter = 3,
  Mile = 4,
  Yard = 5
};

enum eTimeUnit : std::int32_t { Second = 1000, Minute = 1001, Hour = 1002 };

enum eSpeedUnit : std::int32_t {
  FeetPerSecond = 0,
  KilometersPerHour = 1,
  MilesPerHour = 2,
  MetersPerSecond = 3
};

} // namespace OrvantaUnits
