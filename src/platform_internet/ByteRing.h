#pragma once

// A fixed-size ring of bytes between libcurl's write callback and Read. The
// storage is left uninitialised, so that a request with a small body costs
// no more than the pages it uses.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>

namespace qx::inet {

class ByteRing {
public:
  explicit ByteRing(std::size_t capacity) : m_capacity(capacity) {}

  std::size_t Capacity() const noexcept { return m_capacity; }
  // A capacity of its own, for a ring that holds no storage yet.
  void SetCapacity(std::size_t capacity) noexcept {
    if (!m_data) m_capacity = capacity;
  }
  std::size_t Size() const noexcept { return m_size; }
  std::size_t Free() const noexcept { return m_capacity - m_size; }
  void Clear() noexcept { m_head = m_size = 0; }

  // Storage of `capacity` bytes that an earlier ring gave up, or null.
  void Adopt(std::unique_ptr<char[]> storage) noexcept {
    if (!m_data) m_data = std::move(storage);
  }
  std::unique_ptr<char[]> GiveUp() noexcept {
    Clear();
    return std::move(m_data);
  }

  // Takes the storage; throws std::bad_alloc when it cannot be had.
  void Allocate() {
    if (!m_data) m_data.reset(new char[m_capacity]);
  }

  // The caller allocated and checked Free() first.
  void Push(const char* bytes, std::size_t count) noexcept {
    std::size_t tail = (m_head + m_size) % m_capacity;
    while (count > 0) {
      const std::size_t piece = std::min(count, m_capacity - tail);
      std::memcpy(m_data.get() + tail, bytes, piece);
      bytes += piece;
      count -= piece;
      m_size += piece;
      tail = (tail + piece) % m_capacity;
    }
  }

  std::size_t Pop(char* out, std::size_t count) noexcept {
    const std::size_t total = std::min(count, m_size);
    std::size_t left = total;
    while (left > 0) {
      const std::size_t piece = std::min(left, m_capacity - m_head);
      std::memcpy(out, m_data.get() + m_head, piece);
      out += piece;
      left -= piece;
      m_head = (m_head + piece) % m_capacity;
      m_size -= piece;
    }
    if (m_size == 0) m_head = 0;
    return total;
  }

private:
  std::size_t m_capacity;
  std::unique_ptr<char[]> m_data;
  std::size_t m_head = 0;
  std::size_t m_size = 0;
};

} // namespace qx::inet
