/*
 * Converts between wide text and libxml2's UTF-8. Both wide-to-UTF-8 functions share one encoder
 * that checks each code point against a rule (XML characters or path characters) before libxml2
 * writes its bytes. ToWide decodes the UTF-8 one character at a time.
 */
#include "XmlText.h"

#include <libxml/parserInternals.h>

#include <cstring>

namespace qx::xmldoc {

namespace {

bool IsXmlChar(unsigned long c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

bool IsPathChar(unsigned long c) {
  return c < 0xD800 || (c >= 0xE000 && c <= 0x10FFFF);
}

template <class Allowed> bool Encode(const wchar_t* text, std::string& utf8, Allowed allowed) {
  if (!text) return false;
  utf8.clear();
  for (const wchar_t* p = text; *p; ++p) {
    // NOLINTNEXTLINE(bugprone-signed-char-misuse): a code point; a negative one is refused below
    const auto c = static_cast<unsigned long>(*p);
    if (!allowed(c)) return false;
    xmlChar bytes[8];
    // A count of zero or less fails the whole text, and utf8 keeps only the part done so far.
    const int n = xmlCopyCharMultiByte(bytes, static_cast<int>(c));
    if (n <= 0) return false;
    utf8.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(n));
  }
  return true;
}

} // namespace

bool ToXmlText(const wchar_t* text, std::string& utf8) {
  return Encode(text, utf8, IsXmlChar);
}

bool ToUtf8Path(const wchar_t* path, std::string& utf8) {
  return Encode(path, utf8, IsPathChar);
}

std::wstring ToWide(const xmlChar* utf8) {
  std::wstring wide;
  if (!utf8) return wide;
  int left = static_cast<int>(std::strlen(reinterpret_cast<const char*>(utf8)));
  while (left > 0) {
    int len = left;
    // len goes in as the bytes left and comes back as the bytes the character took: for C3 A9
    // ("é") it returns 0xE9 with len 2.
    const int c = xmlGetUTF8Char(utf8, &len);
    if (c < 0 || len <= 0) {
      // libxml2 keeps its texts valid UTF-8; a stray byte stands for itself.
      wide.push_back(static_cast<wchar_t>(*utf8));
      len = 1;
    } else {
      wide.push_back(static_cast<wchar_t>(c));
    }
    utf8 += len;
    left -= len;
  }
  return wide;
}

} // namespace qx::xmldoc
