#pragma once

// The flat functions' 8-bit texts on their way to the platform's wide ones.

#include <quorvex/utility/Tovek.h>

#include <optional>
#include <string>

namespace qx::flat {

// The text as a wide string; a null text gives an empty one.
inline std::wstring Wide(const char* text) {
  return Tovek::StringToWString(text);
}

// An optional text: null or empty stays absent.
inline std::optional<std::wstring> OptionalWide(const char* text) {
  std::wstring wide = Tovek::StringToWString(text);
  if (wide.empty()) return std::nullopt;
  return wide;
}

// The pointer the platform takes for an optional text.
inline const wchar_t* OrNull(const std::optional<std::wstring>& text) {
  return text ? text->c_str() : nullptr;
}

} // namespace qx::flat
