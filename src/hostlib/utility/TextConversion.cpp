// Conversions between wide texts and 8-bit (UTF-8) texts. 8-bit texts
// round-trip byte for byte: bytes that are not UTF-8 travel through the wide
// text as escapes (common/Utf8.h). Only the UTF-8 copy, which goes into
// documents, replaces them.

#include "common/Utf8.h"

#include <quorvex/utility/Tovek.h>

#include <climits>
#include <cstring>
#include <new>

namespace Tovek {
namespace {

char* NewCopy(const std::string& bytes) {
  char* copy = new (std::nothrow) char[bytes.size() + 1];
  if (copy) std::memcpy(copy, bytes.c_str(), bytes.size() + 1);
  return copy;
}

} // namespace

std::wstring StringToWString(const char* text) {
  if (!text) return {};
  return qx::utf8::Decode(text);
}

std::string WStringToString(const wchar_t* text) {
  if (!text) return {};
  return qx::utf8::Encode(text);
}

char* WStringToNewString(const wchar_t* text) {
  if (!text) return nullptr;
  try {
    return NewCopy(qx::utf8::Encode(text));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

char* WStringToNewUTF8String(const wchar_t* text, int& length) {
  length = 0;
  if (!text) return nullptr;
  try {
    const std::string bytes = qx::utf8::EncodeValid(text);
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return nullptr;
    char* copy = NewCopy(bytes);
    if (copy) length = static_cast<int>(bytes.size());
    return copy;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

char* WStringToExistingString(char* buffer, std::size_t size, const wchar_t* text) {
  if (!buffer || size == 0) return nullptr;
  buffer[0] = '\0';
  if (!text) return buffer;
  try {
    // Character by character, so that the cut never splits one (nor a byte
    // that stands for itself from one that starts a character).
    const std::wstring_view wide(text);
    std::string bytes;
    for (std::size_t i = 0; i < wide.size();) {
      std::size_t units = 1;
      if (wide[i] >= 0xD800 && wide[i] <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
          wide[i + 1] <= 0xDFFF && !qx::utf8::IsEscapedByte(wide[i + 1]))
        units = 2;
      const std::string piece = qx::utf8::Encode(wide.substr(i, units));
      if (bytes.size() + piece.size() > size - 1) break;
      bytes += piece;
      i += units;
    }
    std::memcpy(buffer, bytes.data(), bytes.size());
    buffer[bytes.size()] = '\0';
  } catch (const std::bad_alloc&) {
    buffer[0] = '\0';
  }
  return buffer;
}

} // namespace Tovek
