#pragma once

// Passwords in clear: their characters are overwritten before the memory
// that held them goes back.

#include <string.h>

#include <cstddef>
#include <string>

namespace qx {

template <class Char> void WipeText(std::basic_string<Char>& text) noexcept {
  explicit_bzero(text.data(), text.capacity() * sizeof(Char));
  text.clear();
}

// Wipes a text, or a buffer of `size` bytes, when the scope ends.
template <class Char> class WipeOnExit {
public:
  explicit WipeOnExit(std::basic_string<Char>& text) noexcept : m_text(&text) {}
  WipeOnExit(void* bytes, std::size_t size) noexcept : m_bytes(bytes), m_size(size) {}
  ~WipeOnExit() {
    if (m_text) WipeText(*m_text);
    if (m_bytes) explicit_bzero(m_bytes, m_size);
  }
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;

private:
  std::basic_string<Char>* m_text = nullptr;
  void* m_bytes = nullptr;
  std::size_t m_size = 0;
};

} // namespace qx
