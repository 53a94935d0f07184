#pragma once

// Text conversions the platform layer needs for paths and registry files.

#include <string>
#include <string_view>

namespace qx::platform {

// UTF-8 of a wide text; the escape of a byte (see FromUtf8) becomes that
// byte, another surrogate or a value beyond U+10FFFF becomes U+FFFD.
std::string ToUtf8(std::wstring_view text);
// Wide text of UTF-8 bytes; a byte that does not start a valid sequence
// becomes its escape (U+DC00 + the byte), so every byte string converts and
// ToUtf8 gives back exactly the same bytes: names on a server or a disk that
// are not UTF-8 can be handed out and taken back.
std::wstring FromUtf8(std::string_view bytes);
// Wide text of UTF-16LE bytes; a lone surrogate becomes U+FFFD, an odd last
// byte is dropped.
std::wstring FromUtf16Le(std::string_view bytes);
// UTF-16 code units of a wide text, little-endian, with a terminating zero.
std::string ToUtf16LeZ(std::wstring_view text);

// Lower case for comparing names without case: ASCII and Latin-1 letters
// always, other letters as the current locale's towlower knows them.
std::wstring FoldCase(std::wstring_view text);

} // namespace qx::platform
