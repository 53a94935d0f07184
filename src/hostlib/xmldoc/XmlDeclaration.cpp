/*
 * Parses the pseudo-attributes of an XML declaration with a small cursor that skips blanks and
 * reads name='value' pairs. ParseXmlDeclaration asks for version, then optionally encoding and
 * then standalone, in that order, each needing blank space before it. It fills the caller's
 * declaration only when the whole text has been consumed.
 */
#include "XmlDeclaration.h"

#include <strings.h>

namespace qx::xmldoc {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

struct Cursor {
  const std::string& text;
  std::size_t i = 0;

  bool SkipBlanks() {
    const std::size_t start = i;
    while (i < text.size() && IsBlank(text[i]))
      ++i;
    return i > start;
  }
  bool AtEnd() const { return i >= text.size(); }
  // name S? '=' S? quoted value
  bool Pseudo(const char* name, std::string& value) {
    const std::string wanted(name);
    if (text.compare(i, wanted.size(), wanted) != 0) return false;
    const std::size_t save = i;
    i += wanted.size();
    SkipBlanks();
    // Every failure after the name matched puts the cursor back, so the caller can try the next
    // pseudo-attribute from the same place.
    if (AtEnd() || text[i] != '=') return (i = save), false;
    ++i;
    SkipBlanks();
    if (AtEnd() || (text[i] != '\'' && text[i] != '"')) return (i = save), false;
    const char quote = text[i++];
    const std::size_t end = text.find(quote, i);
    if (end == std::string::npos) return (i = save), false;
    value = text.substr(i, end - i);
    i = end + 1;
    return true;
  }
};

} // namespace

bool ParseXmlDeclaration(const std::string& data, XmlDeclaration& declaration) {
  XmlDeclaration parsed;
  Cursor cursor{data};
  cursor.SkipBlanks();
  if (!cursor.Pseudo("version", parsed.version) || parsed.version != "1.0") return false;
  bool blank = cursor.SkipBlanks();
  // A pseudo-attribute must follow blank space: in "version='1.0'standalone='yes'" blank is false,
  // nothing more is read, and the text fails at AtEnd.
  if (blank && cursor.Pseudo("encoding", parsed.encoding)) {
    if (strcasecmp(parsed.encoding.c_str(), "UTF-8") != 0 &&
        strcasecmp(parsed.encoding.c_str(), "UTF8") != 0)
      return false;
    blank = cursor.SkipBlanks();
  }
  std::string standalone;
  if (blank && cursor.Pseudo("standalone", standalone)) {
    if (standalone != "yes" && standalone != "no") return false;
    parsed.standalone = standalone == "yes" ? 1 : 0;
    cursor.SkipBlanks();
  }
  if (!cursor.AtEnd()) return false;
  declaration = std::move(parsed);
  return true;
}

} // namespace qx::xmldoc
