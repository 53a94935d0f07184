#include "SecretMask.h"

#include "common/Utf8.h"
#include "common/WipedText.h"

#include <quorvex/platform/SecretNames.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <strings.h>
#include <vector>

namespace qx::inet::secret {
namespace {

constexpr std::array<std::string_view, 10> kQueryNames = {
    "password", "passwd",  "pwd", "token",  "access_token",
    "apikey",   "api_key", "key", "secret", "signature"};
// Headers whose value is a secret whatever else their name holds.
constexpr std::array<std::string_view, 8> kHeaderWords = {
    "key", "token", "secret", "auth", "session", "cookie", "password", "passwd"};
// Challenges: what the server asks for, never a secret of the user's.
constexpr std::array<std::string_view, 2> kChallenges = {"WWW-Authenticate", "Proxy-Authenticate"};
// Credential schemes shown before the hidden value ("Basic ***").
constexpr std::array<std::string_view, 11> kSchemes = {
    "Basic", "Bearer", "Digest", "NTLM",   "Negotiate",       "Token",
    "OAuth", "DPoP",   "HOBA",   "Mutual", "AWS4-HMAC-SHA256"};
constexpr std::size_t kLongestName = 256;

struct AddedNames {
  std::mutex lock;
  std::vector<std::string> query, header;
};

AddedNames& Added() {
  static AddedNames names;
  return names;
}

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

std::size_t FindNoCase(std::string_view text, std::string_view word, std::size_t from) {
  for (std::size_t i = from; i + word.size() <= text.size(); ++i)
    if (StartsWithNoCase(text.substr(i), word)) return i;
  return std::string_view::npos;
}

// A header name's characters (RFC 9110 tchar).
bool IsTokenChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

bool IsToken(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), IsTokenChar);
}

bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsScheme(std::string_view text) {
  return !text.empty() && IsLetter(text.front()) &&
         std::all_of(text.begin(), text.end(), [](char c) {
           return IsLetter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
         });
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = Lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A query name as the server reads it: "%XX" decoded.
std::string Decoded(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '%' && i + 2 < name.size()) {
      const int high = HexValue(name[i + 1]);
      const int low = HexValue(name[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += name[i];
  }
  return out;
}

bool IsAdded(const std::vector<std::string>& names, std::string_view name) {
  return std::any_of(names.begin(), names.end(),
                     [&](const std::string& added) { return EqualNoCase(added, name); });
}

void AppendLineEnd(std::string& out, std::string_view line) {
  const std::size_t end = line.find_last_not_of("\r\n");
  out.append(line.substr(end == std::string_view::npos ? 0 : end + 1));
}

// The password of every URL in `text`: "scheme://user:secret@host".
void HideUrlPasswords(std::string& text) {
  for (std::size_t at = text.find("://"); at != std::string::npos; at = text.find("://", at + 3)) {
    const std::size_t start = at + 3;
    const std::size_t end = std::min(text.find_first_of("/?# \t\r\n\"'<>", start), text.size());
    const std::size_t sign = text.rfind('@', end == 0 ? 0 : end - 1);
    if (sign == std::string::npos || sign < start) continue;
    const std::size_t colon = text.find(':', start);
    if (colon == std::string::npos || colon > sign) continue;
    text.replace(colon + 1, sign - colon - 1, kHidden);
  }
}

// "?name=value", "&name=value", "#name=value" and ";name=value" with a
// secret name: the value.
void HideQueryValues(std::string& text) {
  constexpr std::string_view kSeparators = "?&#;";
  constexpr std::string_view kValueEnd = "&#; \t\r\n\"'<>";
  for (std::size_t at = text.find_first_of(kSeparators); at != std::string::npos;
       at = text.find_first_of(kSeparators, at + 1)) {
    const std::size_t nameStart = at + 1;
    const std::size_t sign = text.find_first_of("=?&#; \t\r\n\"'<>", nameStart);
    if (sign == std::string::npos || text[sign] != '=' || sign == nameStart) continue;
    if (!IsSecretQueryName(std::string_view(text).substr(nameStart, sign - nameStart))) continue;
    const std::size_t valueEnd = std::min(text.find_first_of(kValueEnd, sign + 1), text.size());
    if (valueEnd == sign + 1) continue;
    text.replace(sign + 1, valueEnd - sign - 1, kHidden);
    at = sign + kHidden.size();
  }
}

// clientPassword="secret", clientPassword='secret', clientPassword=secret.
void HideClientPasswords(std::string& text) {
  constexpr std::string_view kName = "clientPassword";
  for (std::size_t at = FindNoCase(text, kName, 0); at != std::string::npos;
       at = FindNoCase(text, kName, at + kName.size())) {
    std::size_t p = at + kName.size();
    while (p < text.size() && (text[p] == ' ' || text[p] == '\t'))
      ++p;
    if (p >= text.size() || text[p] != '=') continue;
    ++p;
    while (p < text.size() && (text[p] == ' ' || text[p] == '\t'))
      ++p;
    if (p >= text.size()) break;
    std::size_t end;
    if (text[p] == '"' || text[p] == '\'') {
      end = text.find(text[p], p + 1);
      ++p;
      if (end == std::string::npos) end = text.size();
    } else {
      end = std::min(text.find_first_of("&; \t\r\n", p), text.size());
    }
    text.replace(p, end - p, kHidden);
  }
}

bool IsCookieHeader(std::string_view name) {
  return EqualNoCase(name, "Cookie") || EqualNoCase(name, "Set-Cookie") ||
         FindNoCase(name, "cookie", 0) != std::string_view::npos;
}

// One header line with a secret value: its name, the scheme of a credential,
// and "***".
void AppendHiddenHeader(std::string& out, std::string_view line, std::size_t colon) {
  const std::string_view name = line.substr(0, colon);
  std::string_view value = line.substr(colon + 1);
  value.remove_prefix(std::min(value.find_first_not_of(" \t"), value.size()));
  out.append(name).append(": ");
  const std::size_t space = value.find_first_of(" \t");
  if (!IsCookieHeader(name) && space != std::string_view::npos) {
    const std::string_view scheme = value.substr(0, space);
    if (std::any_of(kSchemes.begin(), kSchemes.end(),
                    [&](std::string_view known) { return EqualNoCase(scheme, known); }))
      out.append(scheme).append(" ");
  }
  out.append(kHidden);
  AppendLineEnd(out, line);
}

// A challenge of a scheme whose rounds carry tokens (Negotiate, NTLM): the
// server's token is part of the login, hidden like the client's.
bool IsTokenChallenge(std::string_view line, std::size_t colon) {
  const std::string_view name = line.substr(0, colon);
  if (std::none_of(kChallenges.begin(), kChallenges.end(),
                   [&](std::string_view challenge) { return EqualNoCase(name, challenge); }))
    return false;
  std::string_view value = line.substr(colon + 1);
  value.remove_prefix(std::min(value.find_first_not_of(" \t"), value.size()));
  while (!value.empty() && (value.back() == '\n' || value.back() == '\r' || value.back() == ' '))
    value.remove_suffix(1);
  const std::size_t space = value.find_first_of(" \t");
  if (space == std::string_view::npos) return false; // the bare offer
  const std::string_view scheme = value.substr(0, space);
  return EqualNoCase(scheme, "Negotiate") || EqualNoCase(scheme, "NTLM") ||
         EqualNoCase(scheme, "Kerberos");
}

} // namespace

bool AddQueryName(std::string_view name) {
  if (name.empty() || name.size() > kLongestName) return false;
  for (const char c : name)
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F || std::strchr("=?&#;\"'<>", c))
      return false;
  auto& added = Added();
  std::lock_guard guard(added.lock);
  if (!IsAdded(added.query, name)) added.query.emplace_back(name);
  return true;
}

bool AddHeaderName(std::string_view name) {
  if (!IsToken(name) || name.size() > kLongestName) return false;
  auto& added = Added();
  std::lock_guard guard(added.lock);
  if (!IsAdded(added.header, name)) added.header.emplace_back(name);
  return true;
}

bool IsSecretQueryName(std::string_view name) {
  const std::string decoded = Decoded(name);
  if (std::any_of(kQueryNames.begin(), kQueryNames.end(),
                  [&](std::string_view known) { return EqualNoCase(decoded, known); }))
    return true;
  auto& added = Added();
  std::lock_guard guard(added.lock);
  return IsAdded(added.query, decoded);
}

bool IsSecretHeaderName(std::string_view name) {
  if (std::any_of(kChallenges.begin(), kChallenges.end(),
                  [&](std::string_view challenge) { return EqualNoCase(name, challenge); }))
    return false;
  if (std::any_of(kHeaderWords.begin(), kHeaderWords.end(), [&](std::string_view word) {
        return FindNoCase(name, word, 0) != std::string_view::npos;
      }))
    return true;
  auto& added = Added();
  std::lock_guard guard(added.lock);
  return IsAdded(added.header, name);
}

std::string MaskUrl(std::string_view text) {
  // Masked in place: the text in clear never moves to a buffer that goes
  // back unwiped (unless a secret is shorter than its mask).
  std::string out;
  out.reserve(text.size() + 16);
  out.append(text);
  HideUrlPasswords(out);
  HideQueryValues(out);
  HideClientPasswords(out);
  return out;
}

std::wstring MaskUrl(std::wstring_view text) {
  std::string bytes = utf8::Encode(text);
  const WipeOnExit<char> wipe(bytes);
  return utf8::Decode(MaskUrl(bytes));
}

std::string MaskProxy(std::string_view proxy) {
  std::string out(proxy);
  // A proxy names one server: its user information runs to the last "@",
  // whatever a password written unencoded holds; "://" counts only after a
  // scheme at the start.
  const std::size_t scheme = out.find("://");
  const std::size_t start =
      scheme != std::string::npos && IsScheme(out.substr(0, scheme)) ? scheme + 3 : 0;
  const std::size_t sign = out.rfind('@');
  if (sign != std::string::npos && sign >= start) {
    const std::size_t colon = out.find(':', start);
    if (colon != std::string::npos && colon < sign)
      out.replace(colon + 1, sign - colon - 1, kHidden);
  }
  return MaskUrl(out);
}

std::string MaskHeaderLines(std::string_view lines) {
  std::string out;
  out.reserve(lines.size());
  bool folding = false; // the line before was a hidden header's
  std::size_t start = 0;
  while (start < lines.size()) {
    std::size_t end = lines.find('\n', start);
    end = end == std::string_view::npos ? lines.size() : end + 1;
    const std::string_view line = lines.substr(start, end - start);
    start = end;
    if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
      // A folded line continues the header before it.
      if (folding) {
        out.append(line.substr(0, line.find_first_not_of(" \t"))).append(kHidden);
        AppendLineEnd(out, line);
      } else {
        out.append(MaskUrl(line));
      }
      continue;
    }
    const std::size_t colon = line.find(':');
    folding = colon != std::string_view::npos && IsToken(line.substr(0, colon)) &&
              (IsSecretHeaderName(line.substr(0, colon)) || IsTokenChallenge(line, colon));
    if (folding)
      AppendHiddenHeader(out, line, colon);
    else
      out.append(MaskUrl(line));
  }
  return out;
}

std::string MaskFtpCommand(std::string_view line) {
  if (StartsWithNoCase(line, "PASS ") || StartsWithNoCase(line, "ACCT ")) {
    std::string out(line.substr(0, 5));
    out.append(kHidden);
    AppendLineEnd(out, line);
    return out;
  }
  return MaskUrl(line);
}

} // namespace qx::inet::secret

extern "C" int QXAddSecretQueryName(const char* name) {
  try {
    return name && qx::inet::secret::AddQueryName(name) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

extern "C" int QXAddSecretHeaderName(const char* name) {
  try {
    return name && qx::inet::secret::AddHeaderName(name) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

extern "C" size_t QXMaskUrlSecrets(const char* url, char* buffer, size_t size) {
  try {
    if (buffer && size > 0) buffer[0] = '\0';
    if (!url) return 0;
    const std::string shown = qx::inet::secret::MaskUrl(url);
    if (buffer && size > shown.size()) std::memcpy(buffer, shown.c_str(), shown.size() + 1);
    return shown.size() + 1;
  } catch (...) {
    return 0;
  }
}
