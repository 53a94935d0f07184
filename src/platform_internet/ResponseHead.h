#pragma once

// The head of an HTTP response as it arrived, and the header query levels.

#include <quorvex/platform/WinTypes.h>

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
