// Conversions between wide texts and 8-bit (UTF-8) texts.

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
  int length = 0;
  return WStringToNewUTF8String(text, length);
}

char* WStringToNewUTF8String(const wchar_t* text, int& length) {
  length = 0;
  if (!text) return nullptr;
  try {
    const std::string bytes = qx::utf8::Encode(text);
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
    const std::string bytes = qx::utf8::Encode(text);
    std::size_t cut = bytes.size();
    if (cut > size - 1) {
      cut = size - 1;
      // Step back over continuation bytes so no character is split.
      while (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80)
        --cut;
    }
    std::memcpy(buffer, bytes.data(), cut);
    buffer[cut] = '\0';
  } catch (const std::bad_alloc&) {
    buffer[0] = '\0';
  }
  return buffer;
}

} // namespace Tovek
