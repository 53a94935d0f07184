/*
 * Decides whether a response's decoding should be refused. It checks the number of content codings
 * stacked in its head, and the size of the decoded body against the bytes that came over the wire.
 */
#include "DecodingBound.h"

#include <string_view>

namespace qx::inet {
namespace {

// Content codings other than "identity", over every Content-Encoding field.
unsigned CodingCount(const ResponseHead& head) {
  // Tokens are split on commas and trimmed of spaces and tabs, and empty ones are skipped. "gzip,
  // identity,, br" counts 2.
  unsigned count = 0;
  for (const auto& value : head.Values("Content-Encoding")) {
    std::string_view rest = value;
    while (!rest.empty()) {
      const auto comma = rest.find(',');
      std::string_view token = rest.substr(0, comma);
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
      const auto start = token.find_first_not_of(" \t");
      if (start == std::string_view::npos) continue;
      token = token.substr(start, token.find_last_not_of(" \t") - start + 1);
      if (!SameHeaderName(token, "identity")) ++count;
    }
  }
  return count;
}

} // namespace

const char* CodingRefusal(const ResponseHead& head) {
  return CodingCount(head) > kMostCodings ? kRefusedCodings : nullptr;
}

const char* SizeRefusal(std::uint64_t decoded, std::uint64_t wire) noexcept {
  // Bodies up to kFreeDecodedBytes always pass. Above that, a body is refused when decoded /
  // kMostDecodedRatio exceeds the wire bytes. Dividing keeps the product from overflowing, and the
  // floor lets through a ratio just above the bound.
  return decoded > kFreeDecodedBytes && decoded / kMostDecodedRatio > wire ? kRefusedAsBomb
                                                                           : nullptr;
}

} // namespace qx::inet
