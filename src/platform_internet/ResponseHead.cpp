/*
 * Builds a response head from header lines one at a time and answers the platform's header queries
 * from it. AddLine splits a status line into version, code and text and files other lines as
 * ordered name/value pairs. QueryHeadText turns a query level into a header name through
 * kLevelNames, or searches the request's own headers when asked. Pick walks repeated values with
 * the caller's index.
 */
#include "ResponseHead.h"

#include <quorvex/platform/Internet.h>

#include <cctype>

namespace qx::inet {
namespace {

// Only spaces and tabs are trimmed; a trailing CR or other whitespace stays.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
    text.remove_suffix(1);
  return text;
}

struct LevelName {
  DWORD level;
  std::string_view name;
};

// A level not listed here yields an empty name, so a query for it finds nothing.
constexpr LevelName kLevelNames[] = {
    {0, "MIME-Version"},
    {1, "Content-Type"},
    {2, "Content-Transfer-Encoding"},
    {3, "Content-ID"},
    {4, "Content-Description"},
    {5, "Content-Length"},
    {6, "Content-Language"},
    {7, "Allow"},
    {8, "Public"},
    {9, "Date"},
    {10, "Expires"},
    {11, "Last-Modified"},
    {12, "Message-ID"},
    {13, "URI"},
    {14, "Derived-From"},
    {15, "Cost"},
    {16, "Link"},
    {17, "Pragma"},
    {23, "Connection"},
    {24, "Accept"},
    {25, "Accept-Charset"},
    {26, "Accept-Encoding"},
    {27, "Accept-Language"},
    {28, "Authorization"},
    {29, "Content-Encoding"},
    {30, "Forwarded"},
    {31, "From"},
    {32, "If-Modified-Since"},
    {33, "Location"},
    {34, "Orig-URI"},
    {35, "Referer"},
    {36, "Retry-After"},
    {37, "Server"},
    {38, "Title"},
    {39, "User-Agent"},
    {40, "WWW-Authenticate"},
    {41, "Proxy-Authenticate"},
    {42, "Accept-Ranges"},
    {43, "Set-Cookie"},
    {44, "Cookie"},
    {46, "Refresh"},
    {47, "Content-Disposition"},
    {48, "Age"},
    {49, "Cache-Control"},
    {50, "Content-Base"},
    {51, "Content-Location"},
    {52, "Content-MD5"},
    {53, "Content-Range"},
    {54, "ETag"},
    {55, "Host"},
    {56, "If-Match"},
    {57, "If-None-Match"},
    {58, "If-Range"},
    {59, "If-Unmodified-Since"},
    {60, "Max-Forwards"},
    {61, "Proxy-Authorization"},
    {62, "Range"},
    {63, "Transfer-Encoding"},
    {64, "Upgrade"},
    {65, "Vary"},
    {66, "Via"},
    {67, "Warning"},
    {68, "Expect"},
    {69, "Proxy-Connection"},
    {70, "Unless-Modified-Since"},
};

// With no index the first value is given; with one, the value at *index is given and *index
// advanced, so calls from 0 walk each repeat in order. Past the end gives nullopt and leaves
// *index as is.
std::optional<std::string> Pick(const std::vector<std::string>& values, DWORD* index) {
  const DWORD wanted = index ? *index : 0;
  if (wanted >= values.size()) return std::nullopt;
  if (index) ++*index;
  return values[wanted];
}

} // namespace

// tolower on unsigned char keeps bytes above 127 defined.
bool SameHeaderName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

void ResponseHead::AddLine(std::string_view line) {
  // "HTTP/1.1 404 Not Found" gives version "HTTP/1.1", status 404 and text "Not Found". A line
  // with no space keeps only the version, and a non-numeric code leaves status 0.
  if (line.rfind("HTTP/", 0) == 0) {
    Clear();
    statusLine = std::string(line);
    const auto space = line.find(' ');
    version = std::string(line.substr(0, space));
    if (space == std::string_view::npos) return;
    std::string_view rest = line.substr(space + 1);
    const auto space2 = rest.find(' ');
    const std::string code(rest.substr(0, space2));
    status = std::strtol(code.c_str(), nullptr, 10);
    if (space2 != std::string_view::npos) statusText = std::string(Trim(rest.substr(space2 + 1)));
    return;
  }
  if (line.empty()) return;
  // A line starting with a blank continues the previous field, joined by one space; with no field
  // yet it falls through to the colon check.
  if ((line.front() == ' ' || line.front() == '\t') && !fields.empty()) {
    fields.back().second += ' ';
    fields.back().second += Trim(line);
    return;
  }
  const auto colon = line.find(':');
  // A line without a colon is dropped.
  if (colon == std::string_view::npos) return;
  fields.emplace_back(std::string(Trim(line.substr(0, colon))),
                      std::string(Trim(line.substr(colon + 1))));
}

std::vector<std::string> ResponseHead::Values(std::string_view name) const {
  std::vector<std::string> values;
  for (const auto& [n, v] : fields)
    if (SameHeaderName(n, name)) values.push_back(v);
  return values;
}

std::string ResponseHead::RawText() const {
  std::string text = statusLine + "\r\n";
  for (const auto& [n, v] : fields)
    text += n + ": " + v + "\r\n";
  return text + "\r\n";
}

std::string_view HeaderNameOfLevel(DWORD level) {
  for (const auto& entry : kLevelNames)
    if (entry.level == level) return entry.name;
  return {};
}

std::optional<std::string> QueryHeadText(const ResponseHead& head, DWORD infoLevel, DWORD* index,
                                         std::string_view customName, const HeaderFields& request,
                                         std::string_view requestVerb) {
  // Masking leaves the level and drops modifier flags such as the request-headers flag.
  const DWORD level = infoLevel & HTTP_QUERY_HEADER_MASK;
  if (infoLevel & HTTP_QUERY_FLAG_REQUEST_HEADERS) {
    const std::string_view name =
        level == HTTP_QUERY_CUSTOM ? customName : HeaderNameOfLevel(level);
    // Only named headers exist among request headers; status or raw levels give nullopt.
    if (name.empty()) return std::nullopt;
    std::vector<std::string> values;
    for (const auto& [n, v] : request)
      if (SameHeaderName(n, name)) values.push_back(v);
    return Pick(values, index);
  }
  switch (level) {
  case HTTP_QUERY_STATUS_CODE:
    // A status of 0 means no status line was parsed, so these queries give nullopt.
    return head.status ? std::optional(std::to_string(head.status)) : std::nullopt;
  case HTTP_QUERY_STATUS_TEXT:
    return head.status ? std::optional(head.statusText) : std::nullopt;
  case HTTP_QUERY_VERSION:
    return head.status ? std::optional(head.version) : std::nullopt;
  case HTTP_QUERY_REQUEST_METHOD:
    return std::string(requestVerb);
  case HTTP_QUERY_RAW_HEADERS_CRLF:
    return head.status ? std::optional(head.RawText()) : std::nullopt;
  case HTTP_QUERY_RAW_HEADERS: {
    if (!head.status) return std::nullopt;
    std::string text = head.statusLine;
    // Each line, the status line included, ends in one NUL instead of CRLF.
    text += '\0';
    for (const auto& [n, v] : head.fields) {
      text += n + ": " + v;
      text += '\0';
    }
    return text;
  }
  case HTTP_QUERY_CUSTOM:
    return customName.empty() ? std::nullopt : Pick(head.Values(customName), index);
  default: {
    const std::string_view name = HeaderNameOfLevel(level);
    if (name.empty()) return std::nullopt;
    return Pick(head.Values(name), index);
  }
  }
}

} // namespace qx::inet
