// Copying and comparing wide texts.

#include <quorvex/utility/Tovek.h>

#include "common/CaseFold.h"

namespace Tovek {

// Copies up to size-1 characters and always terminates; a null source gives an empty text. Size 4
// turns "hello" into "hel".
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
  // Two nulls are equal; a null and a text never are.
  if (!a || !b) return a == b;
  for (; *a != L'\0' && *b != L'\0'; ++a, ++b) {
    if (*a != *b && qx::FoldCase(*a) != qx::FoldCase(*b)) return false;
  }
  return *a == *b;
}

} // namespace Tovek
