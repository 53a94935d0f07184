// Reading numbers from wide texts, independent of the process locale.

#include <quorvex/utility/Tovek.h>

#include <charconv>
#include <string>
#include <system_error>

namespace Tovek {
namespace {

bool IsBlank(wchar_t c) {
  return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\v' || c == L'\f';
}

bool IsDigit(wchar_t c) {
  return c >= L'0' && c <= L'9';
}

const wchar_t* SkipBlanks(const wchar_t* p) {
  while (IsBlank(*p))
    ++p;
  return p;
}

// An ASCII copy of the characters at `p` that can belong to a number: digits
// and, for a decimal number, the point, exponent letter and signs. The copy
// matches the wide text character for character.
std::string NumberCharacters(const wchar_t* p, bool decimal) {
  std::string chars;
  for (; IsDigit(*p) ||
         (decimal && (*p == L'.' || *p == L'e' || *p == L'E' || *p == L'+' || *p == L'-'));
       ++p)
    chars += static_cast<char>(*p);
  return chars;
}

// Parses the number at `text` with `read`, which takes the sign and the
// characters after it and returns how many of those it used (0 on failure).
template <typename T, typename Reader>
bool Parse(const wchar_t* text, T* value, wchar_t** end, bool decimal, Reader read) {
  if (end) *end = const_cast<wchar_t*>(text);
  if (!text || !value) return false;
  try {
    const wchar_t* p = SkipBlanks(text);
    const bool negative = *p == L'-';
    if (*p == L'-' || *p == L'+') ++p;
    // The number itself starts with a digit or a point; "inf", "nan" and a
    // second sign are no numbers.
    if (!IsDigit(*p) && !(decimal && *p == L'.')) return false;
    std::string chars = NumberCharacters(p, decimal);
    if (negative) chars.insert(0, 1, '-');
    T result{};
    const std::size_t used = read(chars, result);
    if (used == 0) return false;
    const wchar_t* after = p + (used - (negative ? 1 : 0));
    if (end) {
      *end = const_cast<wchar_t*>(after);
    } else if (*SkipBlanks(after) != L'\0') {
      return false;
    }
    *value = result;
    return true;
  } catch (...) {
    return false;
  }
}

template <typename T> std::size_t FromChars(const std::string& chars, T& result, auto... format) {
  const auto [ptr, ec] =
      std::from_chars(chars.data(), chars.data() + chars.size(), result, format...);
  if (ec != std::errc{}) return 0; // no number, or out of range
  return static_cast<std::size_t>(ptr - chars.data());
}

} // namespace

bool StringToInt(const wchar_t* text, int* value, wchar_t** end) {
  return Parse(text, value, end, false,
               [](const std::string& chars, int& result) { return FromChars(chars, result, 10); });
}

bool StringToDouble(const wchar_t* text, double* value, wchar_t** end) {
  return Parse(text, value, end, true, [](const std::string& chars, double& result) {
    return FromChars(chars, result, std::chars_format::general);
  });
}

} // namespace Tovek
