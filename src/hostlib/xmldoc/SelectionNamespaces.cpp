/*
 * Scans the property text left to right, one declaration at a time. The bindings are built in a
 * local vector that replaces the caller's only when the whole text parses.
 */
#include "SelectionNamespaces.h"

#include "LibxmlHandles.h"

#include <algorithm>

namespace qx::xmldoc {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

bool ParseSelectionNamespaces(const std::string& text,
                              std::vector<std::pair<std::string, std::string>>& bindings) {
  std::vector<std::pair<std::string, std::string>> parsed;
  std::size_t i = 0;
  const auto skipBlanks = [&] {
    while (i < text.size() && IsBlank(text[i]))
      ++i;
  };
  for (skipBlanks(); i < text.size(); skipBlanks()) {
    // Each entry must start with "xmlns"; fewer remaining characters also fail the compare.
    if (text.compare(i, 5, "xmlns") != 0) return false;
    i += 5;
    std::string prefix;
    if (i < text.size() && text[i] == ':') {
      // The prefix runs up to a blank or '=' and must be a name without a colon.
      const std::size_t start = ++i;
      while (i < text.size() && !IsBlank(text[i]) && text[i] != '=')
        ++i;
      prefix = text.substr(start, i - start);
      if (xmlValidateNCName(X(prefix.c_str()), 0) != 0) return false;
    }
    skipBlanks();
    if (i >= text.size() || text[i] != '=') return false;
    ++i;
    skipBlanks();
    if (i >= text.size() || (text[i] != '\'' && text[i] != '"')) return false;
    const char quote = text[i++];
    const std::size_t end = text.find(quote, i);
    if (end == std::string::npos) return false;
    std::string uri = text.substr(i, end - i);
    i = end + 1;
    // Entries must be separated: xmlns:a='u'xmlns:b='v' is refused.
    if (i < text.size() && !IsBlank(text[i])) return false;
    if (prefix.empty()) continue;
    if (uri.empty()) return false;
    // Rebinding a prefix drops the earlier binding, so the later URI wins.
    std::erase_if(parsed, [&](const auto& binding) { return binding.first == prefix; });
    parsed.emplace_back(std::move(prefix), std::move(uri));
  }
  bindings = std::move(parsed);
  return true;
}

} // namespace qx::xmldoc
