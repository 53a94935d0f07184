/*
 * Turns the FTP server's text into values the FTP classes use. FtpReplyReader is fed lines one at
 * a time and groups them into complete replies. DirectoryOf257 reads the quoted path out of a 257
 * reply. ParseListing splits a LIST listing into entries, trying the Unix form first and then the
 * DOS form, and MatchesPattern filters the entry names by wildcard. SetLastResponse keeps one
 * reply per thread, which InternetGetLastResponseInfo later reads back for the same thread.
 */
#include "FtpReplies.h"

#include "common/Utf8.h"
#include "platform/TextCodec.h"

#include <array>
#include <cctype>

namespace qx::inet {
namespace {

// A reply line starts with three digits and then a blank, which marks the last line, or a hyphen,
// which marks a continuation: "230-Hi" continues a reply and "230 Done" ends it.
bool IsReplyStart(std::string_view line) {
  return line.size() >= 4 && std::isdigit(static_cast<unsigned char>(line[0])) &&
         std::isdigit(static_cast<unsigned char>(line[1])) &&
         std::isdigit(static_cast<unsigned char>(line[2])) && (line[3] == ' ' || line[3] == '-');
}

// Requires the first three characters to be digits, as IsReplyStart or AllDigits has checked: "550
// ..." gives 550.
int ReplyCode(std::string_view line) {
  return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

// Per thread, so each thread only ever reads back the reply that it stored itself.
thread_local std::optional<FtpReply> t_lastResponse;

// Fields separated by blanks, with where each one starts.
struct Field {
  std::string_view text;
  std::size_t start;
};

// Stops after `most` fields and leaves the rest of the line unsplit; each start offset lets
// callers slice the raw name from the line. Example: "a  b c" with most 2 gives {"a",0} and
// {"b",3}.
std::vector<Field> SplitFields(std::string_view line, std::size_t most) {
  std::vector<Field> fields;
  std::size_t i = 0;
  while (fields.size() < most) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
      ++i;
    if (i >= line.size()) break;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t')
      ++i;
    fields.push_back({line.substr(start, i - start), start});
  }
  return fields;
}

bool AllDigits(std::string_view text) {
  // An empty field is not a number, so a missing day or size never passes.
  if (text.empty()) return false;
  for (const char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

bool IsMonth(std::string_view text) {
  static constexpr std::array<std::string_view, 12> months = {
      "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
  // Compares without regard to case, so "Jan", "JAN" and "jan" all match.
  if (text.size() != 3) return false;
  std::string lower;
  for (const char c : text)
    lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const auto month : months)
    if (lower == month) return true;
  return false;
}

// The name after the field that ends at `end`: one blank separates them, so
// that names with blanks (and leading blanks past the first) survive.
std::string_view NameAfter(std::string_view line, std::size_t end) {
  // Only one blank is skipped. "10:00  x" gives the name " x", keeping the second blank as part of
  // the name.
  if (end < line.size() && (line[end] == ' ' || line[end] == '\t')) ++end;
  return end < line.size() ? line.substr(end) : std::string_view();
}

std::optional<FtpEntry> UnixEntry(std::string_view line) {
  // An empty line gets '\0', which is not among the type letters, so it is rejected.
  const char type = line.empty() ? '\0' : line[0];
  if (std::string_view("-dlbcps").find(type) == std::string_view::npos) return std::nullopt;
  // The date is a month, a day and a time or year; the name follows it.
  const auto fields = SplitFields(line, 9);
  for (std::size_t i = 2; i + 2 < fields.size(); ++i) {
    if (!IsMonth(fields[i].text) || !AllDigits(fields[i + 1].text)) continue;
    const Field& last = fields[i + 2];
    std::string_view name = NameAfter(line, last.start + last.text.size());
    if (type == 'l') {
      // For a link, "name -> target" keeps only the text before the first " -> ".
      const auto arrow = name.find(" -> ");
      if (arrow != std::string_view::npos) name = name.substr(0, arrow);
    }
    if (name.empty()) return std::nullopt;
    FtpEntry entry;
    entry.name = platform::FromUtf8(name);
    // Only 'd' marks a directory; links, devices, pipes and sockets are all reported as normal
    // files.
    entry.attributes = type == 'd' ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    return entry;
  }
  return std::nullopt;
}

std::optional<FtpEntry> DosEntry(std::string_view line) {
  // "01-02-23  10:00AM       <DIR>          name" or "... 1234 name".
  const auto fields = SplitFields(line, 3);
  // The date must be at least 8 characters with '-' at index 2 ("01-02-23"), and the time must
  // contain ':'.
  if (fields.size() < 3 || fields[0].text.size() < 8 || fields[0].text[2] != '-' ||
      fields[1].text.find(':') == std::string_view::npos)
    return std::nullopt;
  const bool directory = fields[2].text == "<DIR>";
  if (!directory && !AllDigits(fields[2].text)) return std::nullopt;
  std::string_view name = line.substr(fields[2].start + fields[2].text.size());
  // All blanks before the name are removed. When no other character follows, npos is clamped to
  // the size, so everything is removed and the empty name is rejected.
  name.remove_prefix(std::min(name.find_first_not_of(" \t"), name.size()));
  if (name.empty()) return std::nullopt;
  FtpEntry entry;
  entry.name = platform::FromUtf8(name);
  entry.attributes = directory ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
  return entry;
}

// Matching is case-sensitive. "a*c" against "abbc": the star first matches nothing, 'c' fails on
// 'b', so the match resumes one character later twice, and then 'c' matches 'c'.
bool Match(const wchar_t* p, const wchar_t* n) {
  // Iterative wildcard match with one back-track point per "*".
  const wchar_t* star = nullptr;
  const wchar_t* resume = nullptr;
  while (*n) {
    if (*p == L'?' || (*p != L'*' && *p == *n)) {
      ++p;
      ++n;
    } else if (*p == L'*') {
      star = p++;
      resume = n;
    } else if (star) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  // Stars left at the end of the pattern match the empty rest of the name.
  while (*p == L'*')
    ++p;
  return *p == L'\0';
}

} // namespace

void FtpReplyReader::Clear() {
  m_replies.clear();
  m_pending.clear();
  m_pendingCode = 0;
}

// Example: "230-Welcome", "Hello", "230 Done" make one reply with code 230 and the text
// "230-Welcome\r\nHello\r\n230 Done". The middle line is kept because a reply is already pending.
// A bare "226" both starts and ends a reply.
void FtpReplyReader::AddLine(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
    line.remove_suffix(1);
  const bool start = IsReplyStart(line) || (line.size() == 3 && AllDigits(line));
  if (m_pendingCode == 0 && !start) return; // not a reply: libcurl's own header lines
  if (!m_pending.empty()) m_pending += "\r\n";
  m_pending += line;
  // The code comes from the first line only. A later line ends the reply only if it carries the
  // same code.
  if (m_pendingCode == 0) m_pendingCode = ReplyCode(line);
  // The reply ends with a line that has its code followed by a blank.
  if (start && ReplyCode(line) == m_pendingCode && (line.size() == 3 || line[3] == ' ')) {
    m_replies.push_back({m_pendingCode, std::move(m_pending)});
    m_pending.clear();
    m_pendingCode = 0;
  }
}

std::optional<std::string> DirectoryOf257(const FtpReply& reply) {
  if (reply.code != 257) return std::nullopt;
  // The last line holds the quoted name.
  const std::string_view text = reply.text;
  // Only the text after the last "\r\n" is searched, so a quote on an earlier line is never taken.
  const auto lineStart = text.rfind("\r\n");
  const std::string_view line =
      lineStart == std::string_view::npos ? text : text.substr(lineStart + 2);
  auto quote = line.find('"');
  if (quote == std::string_view::npos) return std::nullopt;
  std::string directory;
  // A doubled quote adds one quote, and a single quote closes the name: `"/a ""b""" is current`
  // gives `/a "b"`. A name with no closing quote gives nullopt.
  for (std::size_t i = quote + 1; i < line.size(); ++i) {
    if (line[i] != '"') {
      directory += line[i];
    } else if (i + 1 < line.size() && line[i + 1] == '"') {
      directory += '"';
      ++i;
    } else {
      return directory;
    }
  }
  return std::nullopt;
}

std::vector<FtpEntry> ParseListing(std::string_view listing) {
  std::vector<FtpEntry> entries;
  std::size_t start = 0;
  // Lines end at LF, with an optional CR before it. A line that neither form parses is dropped
  // without any error.
  while (start < listing.size()) {
    std::size_t end = listing.find('\n', start);
    if (end == std::string_view::npos) end = listing.size();
    std::string_view line = listing.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (auto entry = UnixEntry(line))
      entries.push_back(std::move(*entry));
    else if (auto dos = DosEntry(line))
      entries.push_back(std::move(*dos));
  }
  return entries;
}

bool MatchesPattern(const std::wstring& pattern, const std::wstring& name) {
  // Without this shortcut Match would require a dot, so "README" would fail against "*.*".
  if (pattern == L"*.*") return true;
  return Match(pattern.c_str(), name.c_str());
}

void SetLastResponse(const FtpReply& reply) {
  t_lastResponse = reply;
}

} // namespace qx::inet

BOOL InternetGetLastResponseInfo(DWORD& error, std::wstring& text) {
  const auto& last = qx::inet::t_lastResponse;
  // FALSE when this thread has stored no reply. On success `error` receives the reply's code, not
  // a system error.
  if (!last) return FALSE;
  error = static_cast<DWORD>(last->code);
  // Shown to people, never sent back: bytes that are not UTF-8 read as Latin-1.
  text = qx::utf8::DecodeReadable(last->text);
  return TRUE;
}
