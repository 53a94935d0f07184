/*
 * Walks the text one UTF-8 character at a time. Printable characters are copied as they are, while
 * control code points and bytes that Utf8Character rejects become escapes. In multi-line mode,
 * line feeds and tabs pass through and CR LF collapses to LF. Multi-byte characters are copied
 * from the original bytes, not re-encoded.
 */
#include "Visible.h"

#include <cstdio>

namespace qxws {
namespace {

std::string Escape(unsigned int code) {
  switch (code) {
  case '\n':
    return "\\n";
  case '\r':
    return "\\r";
  case '\t':
    return "\\t";
  default:
    break;
  }
  // Eight bytes hold the longest format result, which is six characters plus the terminator; for
  // example, ESC becomes "\x1b".
  char text[8];
  (void)std::snprintf(text, sizeof text, code > 0xFF ? "\\u%04x" : "\\x%02x", code);
  return text;
}

bool IsControl(unsigned int code) {
  // Covers C0 below 0x20, DEL at 0x7F and C1 from 0x80 to 0x9F.
  return code < 0x20 || (code >= 0x7F && code <= 0x9F);
}

std::string Visible(std::string_view text, bool lines) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    unsigned int code = 0;
    const std::size_t length = Utf8Character(text, i, code);
    if (length == 0) {
      // A byte outside any character: a terminal may read 0x9B alone as
      // the start of a control sequence.
      shown += Escape(static_cast<unsigned char>(text[i]));
      ++i;
      continue;
    }
    const std::size_t at = i;
    i += length;
    if (!IsControl(code)) {
      shown.append(text.substr(at, length));
      continue;
    }
    // A CR directly followed by LF is dropped, so the LF alone ends the line. A lone CR falls
    // through and is escaped as "\r".
    if (lines && code == '\r' && i < text.size() && text[i] == '\n') continue;
    if (lines && (code == '\n' || code == '\t')) {
      shown += static_cast<char>(code);
      continue;
    }
    shown += Escape(code);
  }
  return shown;
}

} // namespace

std::size_t Utf8Character(std::string_view text, std::size_t at, unsigned int& code) {
  const auto byte = static_cast<unsigned char>(text[at]);
  if (byte < 0x80) {
    code = byte;
    return 1;
  }
  // Lead bytes 0x80 to 0xC1 and 0xF5 and above start no character and give length 0.
  const std::size_t length = byte >= 0xF0 && byte <= 0xF4   ? 4
                             : byte >= 0xE0 && byte <= 0xEF ? 3
                             : byte >= 0xC2 && byte <= 0xDF ? 2
                                                            : 0;
  if (length == 0 || at + length > text.size()) return 0;
  // Keeps the payload bits of the lead byte. The mask is 0xFF >> 3 = 0x1F for length 2, 0x0F for
  // length 3 and 0x07 for length 4.
  unsigned int value = byte & (0xFFu >> (length + 1));
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[at + k]);
    if ((next & 0xC0) != 0x80) return 0;
    value = (value << 6) | (next & 0x3Fu);
  }
  // Rejects overlong forms: E0 80 80 decodes to 0, which is below 0x800, so it is refused.
  const unsigned int smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < smallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
    return 0;
  code = value;
  return length;
}

std::string VisibleLine(std::string_view text) {
  return Visible(text, false);
}

std::string VisibleText(std::string_view text) {
  return Visible(text, true);
}

} // namespace qxws
