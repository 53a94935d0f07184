/*
 * Maps login kinds to and from their words through one six-entry table, so both directions agree.
 */
#include "logins/LoginKind.h"

#include <array>
#include <cwctype>
#include <utility>

namespace qx::logins {
namespace {

constexpr std::array<std::pair<LoginKind, const char*>, 6> kWords{{
    {LoginKind::Basic, "basic"},
    {LoginKind::OAuth2Client, "oauth2-client"},
    {LoginKind::OAuth2Password, "oauth2-password"},
    {LoginKind::Form, "form"},
    {LoginKind::KeyHeader, "key-header"},
    {LoginKind::KeyQuery, "key-query"},
}};

bool SameWord(std::wstring_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (std::towlower(static_cast<wint_t>(text[i])) != static_cast<wint_t>(word[i])) return false;
  return true;
}

} // namespace

std::optional<LoginKind> KindFromWord(std::wstring_view word, bool hasTokenUrl) {
  while (!word.empty() && std::iswspace(static_cast<wint_t>(word.front())))
    word.remove_prefix(1);
  while (!word.empty() && std::iswspace(static_cast<wint_t>(word.back())))
    word.remove_suffix(1);
  // A word of only spaces is trimmed to empty and takes the default too.
  if (word.empty()) return hasTokenUrl ? LoginKind::Form : LoginKind::Basic;
  for (const auto& [kind, name] : kWords)
    if (SameWord(word, name)) return kind;
  return std::nullopt;
}

const char* KindWord(LoginKind kind) {
  for (const auto& [k, name] : kWords)
    if (k == kind) return name;
  // A kind not in the table reads as "basic".
  return "basic";
}

} // namespace qx::logins
