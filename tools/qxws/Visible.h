#pragma once

// Text that a server or a file chose (file names, realms, reports, answers,
// a server list's fields, the cache's URLs) shown so that it cannot steer
// the terminal: control characters, C0 and C1 and DEL, and bytes that are
// not part of a UTF-8 character become visible escapes such as \x1b, so no
// escape sequence moves the cursor, retitles the window or hides what was
// printed before it. Every such text qxws prints goes through here.

#include <cstddef>
#include <string>
#include <string_view>

namespace qxws {

// One line: line feeds and tabs are escaped too ("\n", "\t").
std::string VisibleLine(std::string_view text);

// A text of several lines: line feeds and tabs stay, CR LF becomes LF, and
// every other control character is escaped.
std::string VisibleText(std::string_view text);

// The UTF-8 character that starts at `at`: its length in bytes and its code
// point in `code`; 0 when the bytes there are not a well-formed character
// (a stray byte, a cut or overlong sequence, a surrogate).
std::size_t Utf8Character(std::string_view text, std::size_t at, unsigned int& code);

} // namespace qxws
