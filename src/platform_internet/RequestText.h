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

inline bool BreaksLine(std::string_view text) noexcept {
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// A user name or password goes into a login command (USER, PASS) or an
// authorization header, some schemes quoting it as it is.
template <class Text> bool CredentialsBreakLine(const Text& user, const Text& password) noexcept {
  return BreaksLine(user) || BreaksLine(password);
}

} // namespace qx::inet
