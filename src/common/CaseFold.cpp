#include "common/CaseFold.h"

#include <cwchar>
#include <cwctype>
#include <locale.h>

namespace qx {
namespace {

// The "C" locale maps ASCII only, so the mapping uses a locale object of its
// own, kept for the process.
locale_t CaseLocale() {
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  return locale;
}

} // namespace

// Simple case folding: upper case, then lower case, so that for example the
// long s and the final sigma fold like their plain forms.
wint_t FoldCase(wchar_t c) {
  // ASCII folds to itself or its lower case in every locale; the names of
  // settings and most URLs are ASCII, and they are folded on every request.
  if (c >= 0 && c < 0x80) return (c >= L'A' && c <= L'Z') ? c + 0x20 : static_cast<wint_t>(c);
  if (const locale_t locale = CaseLocale())
    return towlower_l(towupper_l(static_cast<wint_t>(c), locale), locale);
  // Without that locale, fold ASCII and Latin-1 letters.
  if ((c >= L'A' && c <= L'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 0x20;
  return static_cast<wint_t>(c);
}

std::wstring FoldedText(const wchar_t* text) {
  std::wstring folded;
  if (!text) return folded;
  folded.reserve(std::wcslen(text));
  for (; *text != L'\0'; ++text)
    folded.push_back(static_cast<wchar_t>(FoldCase(*text)));
  return folded;
}

} // namespace qx
