#pragma once

// Passwords and keys as the tool holds them. Every buffer that ever held one
// is wiped before it is freed: the string lives in memory from an allocator
// that wipes on release, starts out beyond the small-string buffer (so no
// copy stays inside the object) and is wiped again when it ends. A Secret is
// moved, never copied.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include <string.h>

namespace qxws {

void Wipe(void* data, std::size_t size);

template <class T> struct WipingAllocator {
  using value_type = T;
  WipingAllocator() = default;
  template <class U> WipingAllocator(const WipingAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return std::allocator<T>{}.allocate(n); }
  void deallocate(T* p, std::size_t n) noexcept {
    Wipe(p, n * sizeof(T));
    std::allocator<T>{}.deallocate(p, n);
  }
  template <class U> bool operator==(const WipingAllocator<U>&) const noexcept { return true; }
};

template <class Char> class BasicSecret {
public:
  using Text = std::basic_string<Char, std::char_traits<Char>, WipingAllocator<Char>>;

  BasicSecret() { m_text.reserve(kStart); }
  explicit BasicSecret(std::basic_string_view<Char> text) : BasicSecret() { m_text.assign(text); }
  BasicSecret(BasicSecret&& other) noexcept : m_text(std::move(other.m_text)) {}
  BasicSecret& operator=(BasicSecret&& other) noexcept {
    if (this != &other) {
      WipeNow();
      m_text = std::move(other.m_text);
    }
    return *this;
  }
  BasicSecret(const BasicSecret&) = delete;
  BasicSecret& operator=(const BasicSecret&) = delete;
  ~BasicSecret() { WipeNow(); }

  const Char* c_str() const { return m_text.c_str(); }
  std::size_t size() const { return m_text.size(); }
  bool empty() const { return m_text.empty(); }
  std::basic_string_view<Char> view() const { return m_text; }
  Text& text() { return m_text; }

private:
  // Beyond every library's small-string buffer.
  static constexpr std::size_t kStart = 64;
  void WipeNow() noexcept { Wipe(m_text.data(), (m_text.capacity() + 1) * sizeof(Char)); }

  Text m_text;
};

using Secret = BasicSecret<char>;
using WideSecret = BasicSecret<wchar_t>;

// The library's wide form of a secret; the plain copy made on the way is
// wiped too.
WideSecret Widen(const Secret& secret);
// The 8-bit form of a password the library handed out, the same way.
Secret NarrowSecret(const wchar_t* wide);

} // namespace qxws
