#pragma once

// The head of an HTTP response as it arrived, and the header query levels.

#include <quorvex/platform/WinTypes.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qx::inet {

using HeaderFields = std::vector<std::pair<std::string, std::string>>;

struct ResponseHead {
  std::string statusLine; // "HTTP/1.1 200 OK"
  std::string version;    // "HTTP/1.1"
  long status = 0;
  std::string statusText;
  HeaderFields fields;

  void Clear() { *this = ResponseHead{}; }
  // One line of the head without its CR LF: the status line, a field, or
  // the continuation of the previous field.
  void AddLine(std::string_view line);
  std::vector<std::string> Values(std::string_view name) const;
  // The whole head, lines ended by CR LF, with the blank line.
  std::string RawText() const;
};

bool SameHeaderName(std::string_view a, std::string_view b);

// Calls `field(name, value)` for each line of a caller's block of header
// lines (apart by CR, LF or both) that is not blank: the name is the text
// before the first colon without trailing blanks, empty when there is no
// colon; the value is the rest without surrounding blanks.
template <class Field> void ForEachHeaderLine(std::string_view text, Field field) {
  constexpr std::string_view kBlanks = " \t";
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (line.find_first_not_of(kBlanks) == std::string_view::npos) continue;
    const std::size_t colon = line.find(':');
    std::string_view name =
        colon == std::string_view::npos ? std::string_view() : line.substr(0, colon);
    name = name.substr(0, name.find_last_not_of(kBlanks) + 1);
    std::string_view value =
        colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1);
    value.remove_prefix(std::min(value.find_first_not_of(kBlanks), value.size()));
    value = value.substr(0, value.find_last_not_of(kBlanks) + 1);
    field(name, value);
  }
}

// The header name of a query level (without modifiers); empty for levels
// that are no single header.
std::string_view HeaderNameOfLevel(DWORD level);

// The text that a query level yields: nullopt when absent. `index` selects
// among repeated fields and is advanced on success. `customName` serves
// HTTP_QUERY_CUSTOM. `requestVerb` and `request` answer
// HTTP_QUERY_FLAG_REQUEST_HEADERS and HTTP_QUERY_REQUEST_METHOD.
std::optional<std::string> QueryHeadText(const ResponseHead& head, DWORD infoLevel, DWORD* index,
                                         std::string_view customName, const HeaderFields& request,
                                         std::string_view requestVerb);

} // namespace qx::inet
