/*
 * Converts wide text to and from UTF-8 by handing it to the common UTF-8 routines. It also
 * converts to and from little-endian UTF-16 bytes, pairing and splitting surrogates itself, and
 * lowers case for comparing names.
 */
#include "platform/TextCodec.h"

#include "common/Utf8.h"

#include <cwctype>

namespace qx::platform {
namespace {

constexpr char32_t Replacement = 0xFFFD;

bool IsSurrogate(char32_t c) {
  return c >= 0xD800 && c <= 0xDFFF;
}

} // namespace

std::string ToUtf8(std::wstring_view text) {
  return qx::utf8::Encode(text);
}

std::wstring FromUtf8(std::string_view bytes) {
  return qx::utf8::Decode(bytes);
}

std::wstring FromUtf16Le(std::string_view bytes) {
  std::wstring out;
  out.reserve(bytes.size() / 2);
  auto unit = [&](std::size_t i) {
    return static_cast<char32_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                 (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  };
  // Integer division drops an odd final byte.
  const std::size_t count = bytes.size() / 2;
  for (std::size_t i = 0; i < count; ++i) {
    const char32_t u = unit(i);
    // A high surrogate followed by a low one becomes one code point: D83D DE00 gives 0x10000 +
    // (0x3D << 10) + 0x200 = 0x1F600.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count) {
      const char32_t low = unit(i + 1);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        out += static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    // A surrogate left unpaired, including a high one at the very end, becomes U+FFFD.
    out += static_cast<wchar_t>(IsSurrogate(u) ? Replacement : u);
  }
  return out;
}

std::string ToUtf16LeZ(std::wstring_view text) {
  std::string out;
  out.reserve(2 * text.size() + 2);
  auto put = [&out](char32_t u) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>((u >> 8) & 0xFF);
  };
  for (wchar_t w : text) {
    char32_t c = static_cast<char32_t>(w);
    if (c > 0x10FFFF || IsSurrogate(c)) c = Replacement;
    // This reverses the pairing in FromUtf16Le: 0x1F600 less 0x10000 is 0xF600, which gives D83D
    // and then DE00.
    if (c >= 0x10000) {
      c -= 0x10000;
      put(0xD800 + (c >> 10));
      put(0xDC00 + (c & 0x3FF));
    } else {
      put(c);
    }
  }
  put(0);
  return out;
}

std::wstring FoldCase(std::wstring_view text) {
  std::wstring out(text);
  for (wchar_t& c : out) {
    // Latin-1 capitals U+00C0 to U+00DE lie 0x20 below their small letters and are lowered without
    // the locale. The multiplication sign U+00D7 is left out of that range.
    if ((c >= L'A' && c <= L'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
      c = static_cast<wchar_t>(c + 0x20);
    else if (c >= 0x80)
      c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  }
  return out;
}

} // namespace qx::platform
