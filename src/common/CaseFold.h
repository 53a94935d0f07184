#pragma once

// Case folding of wide texts, independent of the process locale: two texts
// compare equal without regard to case exactly when their foldings are equal.

#include <cwchar>
#include <string>

namespace qx {

wint_t FoldCase(wchar_t c);
std::wstring FoldedText(const wchar_t* text);

} // namespace qx
