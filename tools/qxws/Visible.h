#pragma once

// Text that a server chose (file names, realms, reports, answers) shown so
// that it cannot steer the terminal: control characters, C0 and C1 and DEL,
// become visible escapes such as \x1b, so no escape sequence moves the
// cursor, retitles the window or hides what was printed before it.

#include <string>
#include <string_view>

namespace qxws {

// One line: line feeds and tabs are escaped too ("\n", "\t").
std::string VisibleLine(std::string_view text);

// A text of several lines: line feeds and tabs stay, CR LF becomes LF, and
// every other control character is escaped.
std::string VisibleText(std::string_view text);

} // namespace qxws
