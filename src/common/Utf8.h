#pragma once

// UTF-8 coding between 8-bit texts and wide texts (one code point per
// wchar_t).
//
// Bytes that are not valid UTF-8 survive the trip through a wide text: each
// such byte b decodes as the lone low surrogate U+DC00 + b (U+DC80..U+DCFF),
// which no valid UTF-8 can give, and Encode turns that code point back into
// the byte. So any byte string (a file name in a server's code page, a local
// path) decodes and encodes back to exactly the same bytes, and valid UTF-8
// decodes to its characters as ever. Text bound for an XML document uses
// EncodeValid, which never writes those bytes.
//
// Texts that people read (reports, messages, a server's page shown in one)
// need no way back to their bytes, and a host converting them with the C
// library would fail on an escape: they are decoded with DecodeReadable, or
// made Readable, and hold each such byte as its Latin-1 character.

#include <cstddef>
#include <string>
#include <string_view>

namespace qx::utf8 {

// The escape of a byte that is not valid UTF-8, and the byte of an escape.
constexpr wchar_t kEscapeBase = 0xDC00;
constexpr bool IsEscapedByte(wchar_t c) {
  return c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF;
}

// Decodes `bytes`. A byte that does not start a valid sequence (overlong
// forms, encoded surrogates, values past U+10FFFF, cut-off sequences, stray
// continuation bytes) becomes its escape.
std::wstring Decode(std::string_view bytes);

// As Decode, but a byte that does not start a valid sequence becomes its
// Latin-1 character (U+0080..U+00FF, below 0x80 every byte is valid).
std::wstring DecodeReadable(std::string_view bytes);

// `text` with each escape turned into its byte's Latin-1 character and any
// other surrogate, or a value past U+10FFFF, into U+FFFD: a text that every
// converter to a multibyte encoding takes.
std::wstring Readable(std::wstring_view text);

// True when `bytes` is entirely valid UTF-8.
bool IsValid(std::string_view bytes);

// Encodes `text`: an escape becomes its byte again; a high surrogate followed
// by a low one that is no escape is joined into one character; any other
// surrogate or a value past U+10FFFF becomes U+FFFD.
std::string Encode(std::wstring_view text);

// As Encode, into `buffer` (which must hold EncodedLength(text) bytes; no
// terminator is added), so that a secret needs no intermediate copy.
std::size_t EncodedLength(std::wstring_view text);
void EncodeInto(std::wstring_view text, char* buffer);

// Always valid UTF-8: as Encode, but an escape becomes U+FFFD too.
std::string EncodeValid(std::wstring_view text);

} // namespace qx::utf8
