// The masking of shown texts: a known secret is planted where it must be
// hidden (a secret query value, a secret header and its folded lines, a
// proxy's password, an FTP PASS argument) among text of the fuzzer's
// choosing, and must not survive in what is shown. The fuzzer's own text
// never holds the secret's first letter, so any copy of it comes from a plant.

#include "platform_internet/SecretMask.h"

#include <quorvex/platform/SecretNames.h>

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <strings.h>

namespace {

// Filler removes every kSecretMark, so fuzzer text has no 'Q'. Any copy of kSecret in the output
// must then start at a planted one.
constexpr std::string_view kSecret = "QsEcReT-9z";
constexpr char kSecretMark = 'Q';

// Eleven names, matching the index range 0 to 10 in QueryPlant. sig_v2 is registered in
// LLVMFuzzerInitialize.
constexpr std::array<const char*, 11> kQueryNames = {
    "password", "passwd", "pwd",       "token",  "access_token", "apikey",
    "api_key",  "key",    "signature", "secret", "sig_v2"}; // the last one added below
// A header name built around one of these words gets a planted value. X-Tenant-Pin is registered
// in LLVMFuzzerInitialize, and only the whole name counts for it.
constexpr std::array<const char*, 8> kHeaderWords = {"key",     "token",  "secret", "auth",
                                                     "session", "cookie", "passwd", "X-Tenant-Pin"};
constexpr std::array<const char*, 4> kSchemes = {"Basic", "Bearer", "Digest", "Plain"};

// Aborts and prints the whole shown text when the planted secret is still in it.
void Check(std::string_view shown, const char* what) {
  if (shown.find(kSecret) == std::string_view::npos) return;
  std::fprintf(stderr, "fuzz_secretmask: the planted secret survives in %s:\n%.*s\n", what,
               static_cast<int>(shown.size()), shown.data());
  std::abort();
}

std::string Filler(FuzzedDataProvider& in, std::size_t longest) {
  std::string text = in.ConsumeRandomLengthString(longest);
  std::erase(text, kSecretMark);
  return text;
}

// Keeps only digits, letters and the token punctuation, so a name built from it stays one
// header-name token. The c != '\0' test is needed because strchr would match the string's
// terminator.
std::string TokenFiller(FuzzedDataProvider& in, std::size_t longest) {
  std::string text = Filler(in, longest);
  std::erase_if(text, [](char c) {
    return !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
             (c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c)));
  });
  return text;
}

// Letters in either case; some characters percent-encoded.
std::string Disguised(FuzzedDataProvider& in, std::string_view name, bool encode) {
  std::string out;
  for (char c : name) {
    const auto choice = in.ConsumeIntegral<std::uint8_t>();
    if (c >= 'a' && c <= 'z' && (choice & 1)) c = static_cast<char>(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z' && (choice & 4)) c = static_cast<char>(c - 'A' + 'a');
    if (encode && (choice & 2)) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// "?name=SECRET" and what may end the value.
std::string QueryPlant(FuzzedDataProvider& in) {
  static constexpr std::string_view kSeparators = "?&#;";
  static constexpr std::string_view kEnds = "&#; \t\r\n\"'<>";
  // Gives text like "&ApiKey=QsEcReT-9z#". The separator index 0 to 3 covers all four of
  // kSeparators.
  std::string plant(1, kSeparators[in.ConsumeIntegralInRange<std::size_t>(0, 3)]);
  plant += Disguised(in, kQueryNames[in.ConsumeIntegralInRange<std::size_t>(0, 10)], true);
  plant += '=';
  plant += kSecret;
  if (in.ConsumeBool()) plant += kEnds[in.ConsumeIntegralInRange<std::size_t>(0, kEnds.size() - 1)];
  return plant;
}

std::string Line(FuzzedDataProvider& in) {
  std::string line = Filler(in, 200);
  // Appends CR LF unless the filler already ends in '\n', so every added line is terminated.
  if (line.empty() || line.back() != '\n') line += "\r\n";
  return line;
}

void Url(FuzzedDataProvider& in) {
  const std::string url = Filler(in, 300) + QueryPlant(in) + Filler(in, 300);
  Check(qx::inet::secret::MaskUrl(url), "a URL");
}

void HeaderBlock(FuzzedDataProvider& in) {
  // The request line also carries a query plant, so header-block masking must treat the request
  // target as well.
  std::string block = "GET " + Filler(in, 100) + QueryPlant(in) + Filler(in, 40) + " HTTP/1.1\r\n";
  for (int i = in.ConsumeIntegralInRange(0, 3); i > 0; --i)
    block += Line(in);
  const std::size_t word = in.ConsumeIntegralInRange<std::size_t>(0, kHeaderWords.size() - 1);
  const std::string before = TokenFiller(in, 20);
  const std::string after = TokenFiller(in, 20);
  const std::string name = before + Disguised(in, kHeaderWords[word], false) + after;
  // Challenges are shown whole; a name the host added counts only whole.
  const bool added = word == kHeaderWords.size() - 1;
  // No secret header is planted when the name is one of the two challenge headers, or when the
  // added name has token text on either side. A built-in word with text around it, such as
  // "Xauth", is still planted.
  const bool secret = !EqualNoCase(name, "WWW-Authenticate") &&
                      !EqualNoCase(name, "Proxy-Authenticate") &&
                      !(added && !(before.empty() && after.empty()));
  if (secret) {
    // The colon may or may not be followed by a space. An optional scheme may come before the
    // secret, and the line ends in CR LF or a bare LF.
    block += name + ":" + (in.ConsumeBool() ? " " : "");
    if (in.ConsumeBool())
      block += std::string(kSchemes[in.ConsumeIntegralInRange<std::size_t>(0, 3)]) + " ";
    block += std::string(kSecret) + (in.ConsumeBool() ? "\r\n" : "\n");
    // Continuation lines start with a space or a tab, and each carries its own copy of the secret.
    // Newlines are removed from the filler so each fold stays one line.
    for (int i = in.ConsumeIntegralInRange(0, 2); i > 0; --i) {
      std::string folded = Filler(in, 10);
      std::erase(folded, '\n');
      block += (in.ConsumeBool() ? " " : "\t") + folded + std::string(kSecret) + "\r\n";
    }
  }
  for (int i = in.ConsumeIntegralInRange(0, 3); i > 0; --i)
    block += Line(in);
  Check(qx::inet::secret::MaskHeaderLines(block), "a header block");
}

void Proxy(FuzzedDataProvider& in) {
  std::string proxy;
  // An optional scheme prefix is followed by user:password@host, with the secret as the password.
  if (in.ConsumeBool()) proxy = TokenFiller(in, 8) + "://";
  proxy += Filler(in, 40) + ":" + std::string(kSecret) + Filler(in, 10) + "@" + Filler(in, 60);
  Check(qx::inet::secret::MaskProxy(proxy), "a proxy");
}

void FtpCommand(FuzzedDataProvider& in) {
  // Either a PASS or an ACCT verb, its case disguised, with the secret inside the argument.
  const std::string line = Disguised(in, in.ConsumeBool() ? "PASS" : "ACCT", false) + " " +
                           Filler(in, 20) + std::string(kSecret) + Filler(in, 20);
  Check(qx::inet::secret::MaskFtpCommand(line), "an FTP command");
}

} // namespace

// Registers the extra names once per process, before any input runs.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  QXAddSecretQueryName("sig_v2");
  QXAddSecretHeaderName("X-Tenant-Pin");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  switch (in.ConsumeIntegralInRange(0, 3)) {
  case 0:
    Url(in);
    break;
  case 1:
    HeaderBlock(in);
    break;
  case 2:
    Proxy(in);
    break;
  default:
    FtpCommand(in);
    break;
  }
  // Whatever else the text holds, masking it never fails.
  const std::string rest = in.ConsumeRemainingBytesAsString();
  // The results here are not checked; these two calls only need to return for arbitrary text.
  qx::inet::secret::MaskHeaderLines(rest);
  qx::inet::secret::MaskProxy(rest);
  return 0;
}
