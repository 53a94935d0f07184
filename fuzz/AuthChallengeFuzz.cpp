// The values of WWW-Authenticate or Proxy-Authenticate headers (one per input
// line) as a 401 or 407 answer carries them, and the scheme chosen to answer.

#include "platform_internet/AuthChallenge.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_authchallenge: %s\n", what);
  std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> values;
  while (!input.empty()) {
    const auto end = input.find('\n');
    values.emplace_back(input.substr(0, end));
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
  }
  const auto challenges = qx::inet::ParseChallenges(values);
  for (const auto& c : challenges)
    if (c.scheme.empty()) Fail("a challenge without a scheme");
  const auto chosen = qx::inet::ChooseChallenge(challenges);
  if (chosen && chosen->curlAuth == 0) Fail("a challenge chosen that cannot be answered");
  if (chosen && challenges.empty()) Fail("a challenge chosen from none");
  return 0;
}
