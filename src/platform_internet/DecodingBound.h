#pragma once

// The bound on a body that libcurl decodes for the caller: what a server
// sends must cost it about as much as it costs us. A body may decode to any
// size up to kFreeDecodedBytes; beyond that, to at most kMostDecodedRatio
// times the bytes that came over the wire. At most kMostCodings content
// codings may be stacked.

#include "ResponseHead.h"

#include <cstdint>

namespace qx::inet {

inline constexpr std::uint64_t kFreeDecodedBytes = std::uint64_t{8} << 20;
inline constexpr std::uint64_t kMostDecodedRatio = 200;
inline constexpr unsigned kMostCodings = 2;

inline constexpr const char* kRefusedAsBomb = "decompression bomb";
inline constexpr const char* kRefusedCodings = "too many content codings";

// kRefusedCodings when the head stacks too many codings, else null.
const char* CodingRefusal(const ResponseHead& head);
// kRefusedAsBomb when a body decoded to `decoded` bytes from `wire` bytes so
// far is beyond the bound, else null.
const char* SizeRefusal(std::uint64_t decoded, std::uint64_t wire) noexcept;

} // namespace qx::inet
