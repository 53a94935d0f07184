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
  char text[8];
  (void)std::snprintf(text, sizeof text, code > 0xFF ? "\\u%04x" : "\\x%02x", code);
  return text;
}

std::string Visible(std::string_view text, bool lines) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // U+0080..U+009F, the C1 controls, are C2 80..C2 9F in UTF-8.
    if (byte == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) {
        shown += Escape(next);
        ++i;
        continue;
      }
    }
    if (byte >= 0x20 && byte != 0x7F) {
      shown += static_cast<char>(byte);
      continue;
    }
    if (lines && byte == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (lines && (byte == '\n' || byte == '\t')) {
      shown += static_cast<char>(byte);
      continue;
    }
    shown += Escape(byte);
  }
  return shown;
}

} // namespace

std::string VisibleLine(std::string_view text) {
  return Visible(text, false);
}

std::string VisibleText(std::string_view text) {
  return Visible(text, true);
}

} // namespace qxws
