// The utility library's text conversions. Bytes to wide text and back to
// 8-bit text must lose nothing: every byte string comes back byte for byte,
// bytes that are not UTF-8 included (they travel as escapes). The UTF-8 copy
// must always be valid UTF-8. Wide text without escapes must give valid UTF-8
// that reads back as the text with surrogate pairs joined and what UTF-8
// cannot carry replaced by U+FFFD.

#include <quorvex/utility/Tovek.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace {

void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_utf8: %s\n", what);
  std::abort();
}

struct ArrayDelete {
  void operator()(char* p) const { delete[] p; }
};
using NewText = std::unique_ptr<char, ArrayDelete>;

// Length of the well-formed UTF-8 sequence at the front, 0 if there is none.
std::size_t SequenceLength(std::string_view s) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const auto tail = [&](std::size_t i) { return i < s.size() && (b(i) & 0xC0) == 0x80; };
  if (s.empty()) return 0;
  const unsigned char lead = b(0);
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return tail(1) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    if (!tail(1) || !tail(2)) return 0;
    if (lead == 0xE0 && b(1) < 0xA0) return 0; // overlong
    if (lead == 0xED && b(1) > 0x9F) return 0; // surrogate
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    if (!tail(1) || !tail(2) || !tail(3)) return 0;
    if (lead == 0xF0 && b(1) < 0x90) return 0; // overlong
    if (lead == 0xF4 && b(1) > 0x8F) return 0; // past U+10FFFF
    return 4;
  }
  return 0;
}

bool IsValidUtf8(std::string_view s) {
  while (!s.empty()) {
    const std::size_t n = SequenceLength(s);
    if (n == 0) return false;
    s.remove_prefix(n);
  }
  return true;
}

bool IsEscape(wchar_t c) {
  return c >= 0xDC80 && c <= 0xDCFF;
}

// The document form: always valid UTF-8.
std::string ToUtf8(const std::wstring& text) {
  int length = -1;
  NewText copy(Tovek::WStringToNewUTF8String(text.c_str(), length));
  if (!copy) Fail("WStringToNewUTF8String gave null for a text");
  if (length < 0 || static_cast<std::size_t>(length) != std::strlen(copy.get()))
    Fail("WStringToNewUTF8String gave a wrong length");
  std::string bytes(copy.get(), static_cast<std::size_t>(length));
  if (!IsValidUtf8(bytes)) Fail("the UTF-8 copy is not valid UTF-8");
  return bytes;
}

// The 8-bit form: escapes become their bytes; the two 8-bit calls agree.
std::string To8Bit(const std::wstring& text) {
  std::string bytes = Tovek::WStringToString(text.c_str());
  NewText copy(Tovek::WStringToNewString(text.c_str()));
  if (!copy || bytes != copy.get()) Fail("the two wide-to-8-bit calls differ");
  return bytes;
}

void CheckCut(const std::wstring& text, const std::string& full, std::size_t size) {
  std::string buffer(size + 1, '\x7f');
  if (Tovek::WStringToExistingString(buffer.data(), size, text.c_str()) != buffer.data())
    Fail("WStringToExistingString did not return its buffer");
  if (buffer[size] != '\x7f') Fail("WStringToExistingString wrote past its buffer");
  const std::string cut(buffer.c_str());
  if (cut.size() >= size || full.compare(0, cut.size(), cut) != 0)
    Fail("the cut text is not a prefix that fits");
  if (IsValidUtf8(full) && !IsValidUtf8(cut)) Fail("the cut split a character");
  if (full.size() > cut.size() && cut.size() + 4 < size)
    Fail("the cut dropped more than one character");
}

void BytesToWide(std::string_view input) {
  const std::string bytes(input.substr(0, input.find('\0')));
  const std::wstring wide = Tovek::StringToWString(bytes.c_str());
  const std::string back = To8Bit(wide);
  if (back != bytes) Fail("the bytes did not come back byte for byte");
  const std::string utf8 = ToUtf8(wide);
  if (IsValidUtf8(bytes) != (utf8 == bytes)) Fail("the UTF-8 copy changed valid UTF-8");
  for (std::size_t size : {std::size_t{1}, std::size_t{2}, std::size_t{3}, back.size() / 2 + 1,
                           back.size(), back.size() + 1})
    if (size > 0) CheckCut(wide, back, size);
}

// What the wide text means as characters: surrogate pairs joined (an escape
// is never half of one), lone surrogates, escapes and values past U+10FFFF as
// U+FFFD.
std::wstring Characters(const std::wstring& text) {
  std::wstring out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint32_t c = static_cast<std::uint32_t>(text[i]);
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
      const auto next = static_cast<std::uint32_t>(text[i + 1]);
      if (next >= 0xDC00 && next <= 0xDFFF && !IsEscape(text[i + 1])) {
        c = 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00);
        ++i;
      }
    }
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
    out.push_back(static_cast<wchar_t>(c));
  }
  return out;
}

void WideToBytes(std::string_view input) {
  std::wstring wide;
  for (std::size_t i = 0; i + 4 <= input.size(); i += 4) {
    std::uint32_t c;
    std::memcpy(&c, input.data() + i, 4);
    // Mostly small values, so that the text is not all U+FFFD.
    if (!(c & 0x80000000u)) c &= (c & 0x40000000u) ? 0x10FFFFu : 0xFFFFu;
    if (c == 0) break;
    wide.push_back(static_cast<wchar_t>(c));
  }
  // Escapes stand for bytes; without them both forms are the same UTF-8.
  const std::string bytes = ToUtf8(wide);
  const std::string eight = To8Bit(wide);
  bool escapes = false;
  for (const wchar_t ch : wide)
    escapes = escapes || IsEscape(ch);
  if (!escapes && eight != bytes) Fail("the 8-bit and UTF-8 forms differ without escapes");
  if (To8Bit(Tovek::StringToWString(eight.c_str())) != eight)
    Fail("the 8-bit form does not come back byte for byte");
  if (!IsValidUtf8(bytes)) Fail("a wide text gave invalid UTF-8");
  if (Tovek::StringToWString(bytes.c_str()) != Characters(wide))
    Fail("the UTF-8 does not read back as the wide text's characters");
  for (std::size_t size : {std::size_t{1}, std::size_t{4}, eight.size() / 2 + 1, eight.size() + 1})
    CheckCut(wide, eight, size);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] & 1)
    WideToBytes(rest);
  else
    BytesToWide(rest);
  return 0;
}
