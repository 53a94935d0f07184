#pragma once

// Caller texts that become part of a request line or a header line: a CR, LF
// or NUL in one would end that line early and start one of the caller's own.

#include <string_view>

namespace qx::inet {

inline bool BreaksLine(std::wstring_view text) noexcept {
  return text.find_first_of(std::wstring_view(L"\r\n\0", 3)) != std::wstring_view::npos;
}

inline bool BreaksLine(const wchar_t* text) noexcept {
  return text && BreaksLine(std::wstring_view(text));
}

} // namespace qx::inet
