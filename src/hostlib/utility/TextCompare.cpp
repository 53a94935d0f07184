// Copying and comparing wide texts.

#include <quorvex/utility/Tovek.h>

#include <cwctype>
#include <locale.h>

namespace Tovek {
namespace {

// Case mapping must not depend on the process locale (the "C" locale maps
// ASCII only), so it uses a locale object of its own, kept for the process.
locale_t CaseLocale() {
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  return locale;
}

// Simple case folding: upper case, then lower case, so that for example the
// long s and the final sigma fold like their plain forms.
wint_t Fold(wchar_t c) {
  if (const locale_t locale = CaseLocale())
    return towlower_l(towupper_l(static_cast<wint_t>(c), locale), locale);
  // Without that locale, fold ASCII and Latin-1 letters.
  if ((c >= L'A' && c <= L'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 0x20;
  return static_cast<wint_t>(c);
}

} // namespace

wchar_t* strcpyn(wchar_t* buffer, const wchar_t* source, std::size_t size) {
  if (!buffer || size == 0) return buffer;
  std::size_t i = 0;
  if (source) {
    for (; i + 1 < size && source[i] != L'\0'; ++i)
      buffer[i] = source[i];
  }
  buffer[i] = L'\0';
  return buffer;
}

bool striequ(const wchar_t* a, const wchar_t* b) {
  if (!a || !b) return a == b;
  for (; *a != L'\0' && *b != L'\0'; ++a, ++b) {
    if (*a != *b && Fold(*a) != Fold(*b)) return false;
  }
  return *a == *b;
}

} // namespace Tovek
