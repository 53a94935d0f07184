#include "common/Utf8.h"

#include <cstdint>

namespace qx::utf8 {
namespace {

static_assert(sizeof(wchar_t) == 4, "wide texts hold one code point per character");

constexpr char32_t kReplacement = 0xFFFD;

// Length of the valid sequence at the start of `s` and its code point in
// `cp`; 0 when the first byte does not start a valid sequence.
std::size_t ValidSequence(std::string_view s, char32_t& cp) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned lead = byte(0);
  if (lead < 0x80) {
    cp = lead;
    return 1;
  }
  std::size_t length = 0;
  unsigned low = 0x80;  // allowed range of the second byte; the table of
  unsigned high = 0xBF; // well-formed sequences excludes overlongs and surrogates
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    cp = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (s.size() < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte(i) & 0x3F);
  }
  return length;
}

// Calls `put` with each byte of the code point's UTF-8.
template <class Put> void Append(Put&& put, char32_t cp) {
  if (cp < 0x80) {
    put(static_cast<char>(cp));
  } else if (cp < 0x800) {
    put(static_cast<char>(0xC0 | (cp >> 6)));
    put(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    put(static_cast<char>(0xE0 | (cp >> 12)));
    put(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    put(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    put(static_cast<char>(0xF0 | (cp >> 18)));
    put(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    put(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    put(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool IsHighSurrogate(char32_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char32_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

// Calls `put` with each byte of the text's encoding; escapes come back as
// their bytes when `keepEscapes` is set.
template <class Put> void EncodeWith(std::wstring_view text, bool keepEscapes, Put&& put) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (keepEscapes && IsEscapedByte(text[i])) {
      put(static_cast<char>(text[i] - kEscapeBase));
      continue;
    }
    // wchar_t is signed: a negative value becomes huge and so invalid.
    char32_t cp = static_cast<char32_t>(static_cast<std::uint32_t>(text[i]));
    if (IsHighSurrogate(cp) && i + 1 < text.size()) {
      const char32_t next = static_cast<char32_t>(static_cast<std::uint32_t>(text[i + 1]));
      // An escape stands for a byte of its own, never for half a character.
      if (IsLowSurrogate(next) && !IsEscapedByte(text[i + 1])) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (next - 0xDC00);
        ++i;
      }
    }
    if (IsHighSurrogate(cp) || IsLowSurrogate(cp) || cp > 0x10FFFF) cp = kReplacement;
    Append(put, cp);
  }
}

// Decodes `bytes`; a byte b that does not start a valid sequence becomes
// `base` + b.
std::wstring DecodeWith(std::string_view bytes, char32_t base) {
  std::wstring out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    char32_t cp = 0;
    std::size_t length = ValidSequence(bytes, cp);
    if (length == 0) {
      cp = base + static_cast<unsigned char>(bytes.front());
      length = 1;
    }
    out += static_cast<wchar_t>(cp);
    bytes.remove_prefix(length);
  }
  return out;
}

} // namespace

std::wstring Decode(std::string_view bytes) {
  return DecodeWith(bytes, kEscapeBase);
}

std::wstring DecodeReadable(std::string_view bytes) {
  return DecodeWith(bytes, 0);
}

std::wstring Readable(std::wstring_view text) {
  std::wstring out(text);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto cp = static_cast<char32_t>(static_cast<std::uint32_t>(out[i]));
    if (IsEscapedByte(out[i]))
      out[i] = static_cast<wchar_t>(cp - kEscapeBase);
    else if (IsHighSurrogate(cp) || IsLowSurrogate(cp) || cp > 0x10FFFF)
      out[i] = static_cast<wchar_t>(kReplacement);
  }
  return out;
}

bool IsValid(std::string_view bytes) {
  while (!bytes.empty()) {
    char32_t cp = 0;
    const std::size_t length = ValidSequence(bytes, cp);
    if (length == 0) return false;
    bytes.remove_prefix(length);
  }
  return true;
}

std::string Encode(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  EncodeWith(text, true, [&out](char c) { out += c; });
  return out;
}

std::size_t EncodedLength(std::wstring_view text) {
  std::size_t length = 0;
  EncodeWith(text, true, [&length](char) { ++length; });
  return length;
}

void EncodeInto(std::wstring_view text, char* buffer) {
  EncodeWith(text, true, [&buffer](char c) { *buffer++ = c; });
}

std::string EncodeValid(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  EncodeWith(text, false, [&out](char c) { out += c; });
  return out;
}

} // namespace qx::utf8
