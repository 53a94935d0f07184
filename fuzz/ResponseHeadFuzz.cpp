// The response head as the header callback builds it, line by line, then the
// header queries and the authentication challenges of a 401 or 407 answer.

#include <quorvex/platform/Internet.h>

#include "platform_internet/AuthChallenge.h"
#include "platform_internet/ResponseHead.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using qx::inet::ResponseHead;

// Highest query level tried: every level from 0 up to this one is queried twice, once as is and
// once with HTTP_QUERY_FLAG_REQUEST_HEADERS.
constexpr DWORD kLastNamedLevel = 80;
// Bounds each Query loop, so an index that keeps advancing cannot keep it running.
constexpr int kMaxRepeats = 64;

void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_responsehead: %s\n", what);
  std::abort();
}

// Lines as libcurl hands them over, without CR LF; the blank line that ends a
// head is not passed on, as in the request's header callback.
ResponseHead ReadHead(std::string_view text) {
  // Lines split on '\n' and stripped of trailing CR and LF, and empty lines are dropped, so "A:
  // 1\r\n\r\nB: 2" adds just "A: 1" and "B: 2".
  ResponseHead head;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
      line.remove_suffix(1);
    if (!line.empty()) head.AddLine(line);
  }
  return head;
}

// Fetches repeated occurrences one at a time through the index, and stops at the first query that
// gives no text or leaves the index where it was.
void Query(const ResponseHead& head, DWORD level, std::string_view custom,
           const qx::inet::HeaderFields& request) {
  DWORD index = 0;
  for (int i = 0; i < kMaxRepeats; ++i) {
    const DWORD before = index;
    const auto text = qx::inet::QueryHeadText(head, level, &index, custom, request, "POST");
    if (!text) break;
    // After each answer, the index may only stay put or step by exactly one.
    if (index != before + 1 && index != before) Fail("the index moved by more than one");
    if (index == before) break;
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ResponseHead head = ReadHead(std::string_view(reinterpret_cast<const char*>(data), size));

  // Even empty input, which adds no line, must give a raw head of at least four bytes ending in CR
  // LF CR LF.
  const std::string raw = head.RawText();
  if (raw.size() < 4 || raw.compare(raw.size() - 4, 4, "\r\n\r\n") != 0)
    Fail("the raw head does not end with a blank line");

  // The first field's own name lets HTTP_QUERY_CUSTOM find a header that exists; "X-Custom" is the
  // name when there are no fields.
  const std::string custom = head.fields.empty() ? std::string("X-Custom") : head.fields[0].first;
  // The header queries flagged with HTTP_QUERY_FLAG_REQUEST_HEADERS read these request fields.
  const qx::inet::HeaderFields request = {{"Content-Type", "text/xml"}, {"Accept", "*/*"}};
  for (DWORD level = 0; level <= kLastNamedLevel; ++level) {
    Query(head, level, custom, request);
    Query(head, level | HTTP_QUERY_FLAG_REQUEST_HEADERS, custom, request);
  }
  Query(head, HTTP_QUERY_CUSTOM, custom, request);
  Query(head, HTTP_QUERY_CUSTOM | HTTP_QUERY_FLAG_REQUEST_HEADERS, custom, request);

  // Both challenge headers are parsed, and the chosen challenge needs a nonzero curlAuth. Every
  // parsed challenge must also have a scheme, whether or not it is chosen.
  for (const char* name : {"WWW-Authenticate", "Proxy-Authenticate"}) {
    const std::vector<std::string> values = head.Values(name);
    const auto challenges = qx::inet::ParseChallenges(values);
    const auto chosen = qx::inet::ChooseChallenge(challenges);
    if (chosen && chosen->curlAuth == 0) Fail("a challenge chosen that libcurl cannot answer");
    for (const auto& c : challenges)
      if (c.scheme.empty()) Fail("a challenge without a scheme");
  }
  return 0;
}
