#pragma once

// The pixels of an 8-bit RGB or RGBA PNG (what the test map server draws),
// enough to tell whether a map shows anything.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qx::test {

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb; // width * height * 3, row by row
};

// nullopt for anything but a non-interlaced 8-bit RGB or RGBA PNG.
std::optional<RgbImage> DecodePng(const std::string& bytes);

} // namespace qx::test
