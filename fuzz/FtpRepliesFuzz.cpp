// What an FTP server sends back: control replies line by line (with the 257
// directory read out of each), a LIST listing, and the name patterns a
// listing is matched against. The input's first line is a pattern, the rest
// serves as both the reply lines and the listing.

#include "platform_internet/FtpReplies.h"

#include "common/Utf8.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_ftpreplies: %s\n", what);
  std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto newline = input.find('\n');
  const std::string pattern(input.substr(0, newline));
  const std::string_view rest =
      newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);

  qx::inet::FtpReplyReader reader;
  std::string_view lines = rest;
  while (!lines.empty()) {
    const auto end = lines.find('\n');
    std::string_view line = lines.substr(0, end);
    lines = end == std::string_view::npos ? std::string_view() : lines.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    reader.AddLine(line);
  }
  for (const auto& reply : reader.Replies()) {
    // Three digits make a code; "023 ..." is read as 23, as documented.
    if (reply.code < 0 || reply.code > 999) Fail("a reply code outside three digits");
    if (reply.code == 257) qx::inet::DirectoryOf257(reply);
  }
  if (const auto* last = reader.Last()) qx::inet::SetLastResponse(*last);

  const std::wstring widePattern = qx::utf8::Decode(pattern);
  for (const auto& entry : qx::inet::ParseListing(rest)) {
    if (entry.name.empty()) Fail("a listed entry without a name");
    qx::inet::MatchesPattern(widePattern, entry.name);
    if (!qx::inet::MatchesPattern(L"*", entry.name)) Fail("* does not match a name");
  }
  return 0;
}
