/*
 * Turns a URL into a file name and hands out each name only once per run. LastSegmentName cuts off
 * the query and fragment, skips the scheme and host, takes what follows the last slash and
 * percent-decodes it. UniqueNames maps every name it has given to the last suffix number tried for
 * that name, so asking for the same name again resumes counting instead of starting over.
 */
#include "BatchNames.h"

namespace qxws {
namespace {

// Returns -1 for a character that is not a hex digit, which the decoder checks before decoding.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

} // namespace

std::string LastSegmentName(const std::string& url) {
  std::string path = url.substr(0, url.find_first_of("?#"));
  const auto scheme = path.find("://");
  const auto pathStart = path.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  path = pathStart == std::string::npos ? std::string() : path.substr(pathStart);
  const std::string segment = path.substr(path.rfind('/') + 1);
  std::string name;
  for (std::size_t i = 0; i < segment.size(); ++i) {
    char c = segment[i];
    // A '%' is decoded only when two hex digits follow it, so "%zz" or a trailing "%4" stays as
    // written; a decoded "%2F" then becomes '_'.
    if (c == '%' && i + 2 < segment.size() && HexValue(segment[i + 1]) >= 0 &&
        HexValue(segment[i + 2]) >= 0) {
      c = static_cast<char>(HexValue(segment[i + 1]) * 16 + HexValue(segment[i + 2]));
      i += 2;
    }
    const auto byte = static_cast<unsigned char>(c);
    name += byte < 0x20 || byte == 0x7F || c == '/' ? '_' : c;
  }
  if (name.empty() || name == "." || name == "..") return "index.html";
  return name;
}

std::string UniqueNames::Take(const std::string& name) {
  if (m_given.emplace(name, 1).second) return name;
  const auto dot = name.rfind('.');
  // A leading dot is not treated as an extension, so ".cfg" becomes ".cfg-2".
  const bool hasExtension = dot != std::string::npos && dot != 0;
  const std::string stem = hasExtension ? name.substr(0, dot) : name;
  const std::string extension = hasExtension ? name.substr(dot) : std::string();
  // The counter under the original name keeps rising, and a candidate already given, such as a
  // real "5-2.png", is skipped.
  for (int& next = m_given[name];;) {
    const std::string candidate = stem + "-" + std::to_string(++next) + extension;
    if (m_given.emplace(candidate, 1).second) return candidate;
  }
}

} // namespace qxws
