/*
 * Reads and writes doubles and truth values in XML Schema's lexical forms. ParseNumber trims
 * blanks and takes the three special words itself. It checks the rest against the decimal grammar
 * and only then hands it to std::from_chars. FormatNumber writes the shortest round-trip form with
 * std::to_chars.
 */
#include "XmlValues.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace qx::xmldoc {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back()))
    text.remove_suffix(1);
  return text;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// sign? (digits ('.' digits?)? | '.' digits) ([eE] sign? digits)?
bool IsDecimalForm(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < text.size() && IsDigit(text[i]))
    ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && IsDigit(text[i]))
      ++i, ++digits;
  }
  // Digits before and after the point count together, so ".5" and "5." pass while "." and "+"
  // alone fail.
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t exponentDigits = 0;
    while (i < text.size() && IsDigit(text[i]))
      ++i, ++exponentDigits;
    // An exponent marker needs at least one digit: "1e" and "1e+" fail.
    if (exponentDigits == 0) return false;
  }
  return i == text.size();
}

} // namespace

std::string FormatNumber(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

bool ParseNumber(std::string_view text, double& value) {
  text = Trim(text);
  if (text == "INF" || text == "+INF") {
    value = std::numeric_limits<double>::infinity();
    return true;
  }
  if (text == "-INF") {
    value = -std::numeric_limits<double>::infinity();
    return true;
  }
  if (text == "NaN") {
    value = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  // The grammar check comes first because from_chars also takes words such as "inf" and "nan" that
  // the schema form refuses. from_chars takes no leading "+", so it is dropped after the check.
  if (!IsDecimalForm(text)) return false;
  if (text.front() == '+') text.remove_prefix(1);
  double parsed = 0;
  const auto result =
      std::from_chars(text.data(), text.data() + text.size(), parsed, std::chars_format::general);
  // A value beyond a double's range, such as "1e400", comes back as result_out_of_range and fails,
  // leaving value unchanged.
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return false;
  value = parsed;
  return true;
}

bool ParseBool(std::string_view text, bool& value) {
  text = Trim(text);
  if (text == "true" || text == "1") {
    value = true;
    return true;
  }
  if (text == "false" || text == "0") {
    value = false;
    return true;
  }
  return false;
}

} // namespace qx::xmldoc
