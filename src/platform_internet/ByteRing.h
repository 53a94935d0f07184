#pragma once

// A fixed-size ring of bytes between libcurl's write callback and Read.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace qx::inet {

class ByteRing {
public:
  explicit ByteRing(std::size_t capacity) : m_data(capacity) {}

  std::size_t Size() const noexcept { return m_size; }
  std::size_t Free() const noexcept { return m_data.size() - m_size; }
  void Clear() noexcept { m_head = m_size = 0; }

  // The caller checked Free() first.
  void Push(const char* bytes, std::size_t count) noexcept {
    std::size_t tail = (m_head + m_size) % m_data.size();
    while (count > 0) {
      const std::size_t piece = std::min(count, m_data.size() - tail);
      std::memcpy(m_data.data() + tail, bytes, piece);
      bytes += piece;
      count -= piece;
      m_size += piece;
      tail = (tail + piece) % m_data.size();
    }
  }

  std::size_t Pop(char* out, std::size_t count) noexcept {
    const std::size_t total = std::min(count, m_size);
    std::size_t left = total;
    while (left > 0) {
      const std::size_t piece = std::min(left, m_data.size() - m_head);
      std::memcpy(out, m_data.data() + m_head, piece);
      out += piece;
      left -= piece;
      m_head = (m_head + piece) % m_data.size();
      m_size -= piece;
    }
    if (m_size == 0) m_head = 0;
    return total;
  }

private:
  std::vector<char> m_data;
  std::size_t m_head = 0;
  std::size_t m_size = 0;
};

} // namespace qx::inet
