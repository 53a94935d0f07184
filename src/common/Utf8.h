#pragma once

// UTF-8 coding between 8-bit texts and wide texts (one code point per
// wchar_t).

#include <string>
#include <string_view>

namespace qx::utf8 {

// Decodes `bytes`. A byte that does not start a valid sequence (overlong
// forms, encoded surrogates, values past U+10FFFF, cut-off sequences, stray
// continuation bytes) becomes the character of the same value (Latin-1).
std::wstring Decode(std::string_view bytes);

// True when `bytes` is entirely valid UTF-8.
bool IsValid(std::string_view bytes);

// Encodes `text`. A high surrogate followed by a low one is joined into one
// character; a lone surrogate or a value past U+10FFFF becomes U+FFFD.
std::string Encode(std::wstring_view text);

} // namespace qx::utf8
