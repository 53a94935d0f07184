#pragma once

// The lexical forms of numbers and truth values in element and attribute
// texts: those of XML Schema's double and boolean.

#include <string>
#include <string_view>

namespace qx::xmldoc {

// The shortest text that reads back as exactly `value`: 25, 0.1, 1e+21;
// "INF", "-INF" and "NaN" for the values that are not finite.
std::string FormatNumber(double value);
// Reads a double after trimming XML blanks: an optional sign, digits with an
// optional fraction and exponent, or "INF", "-INF", "+INF", "NaN". Anything
// else, and a value beyond the range of a double, fails.
bool ParseNumber(std::string_view text, double& value);
// "true" or "1" is true, "false" or "0" false (blanks trimmed); else fails.
bool ParseBool(std::string_view text, bool& value);

} // namespace qx::xmldoc
