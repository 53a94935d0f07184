#pragma once

// A password in one heap buffer that is wiped before it is freed. Moving it
// hands the buffer on, so no copy is left behind anywhere on the way; it is
// made straight from the wide text, without an intermediate 8-bit copy.

#include "common/Utf8.h"

#include <openssl/crypto.h>

#include <cstddef>
#include <memory>
#include <string_view>

namespace qx::inet {

class FtpSecret {
public:
  FtpSecret() = default;
  // The 8-bit (UTF-8) form of `text`.
  explicit FtpSecret(std::wstring_view text)
      : m_size(utf8::EncodedLength(text)), m_text(std::make_unique<char[]>(m_size + 1)) {
    utf8::EncodeInto(text, m_text.get());
    m_text[m_size] = '\0';
  }
  ~FtpSecret() { Wipe(); }
  FtpSecret(FtpSecret&& other) noexcept : m_size(other.m_size), m_text(std::move(other.m_text)) {
    other.m_size = 0;
  }
  FtpSecret& operator=(FtpSecret&& other) noexcept {
    if (this != &other) {
      Wipe();
      m_size = other.m_size;
      m_text = std::move(other.m_text);
      other.m_size = 0;
    }
    return *this;
  }
  FtpSecret(const FtpSecret&) = delete;
  FtpSecret& operator=(const FtpSecret&) = delete;

  bool Empty() const noexcept { return m_size == 0; }
  const char* CStr() const noexcept { return m_text ? m_text.get() : ""; }

private:
  void Wipe() noexcept {
    if (m_text) OPENSSL_cleanse(m_text.get(), m_size + 1);
    m_text.reset();
    m_size = 0;
  }

  std::size_t m_size = 0;
  std::unique_ptr<char[]> m_text;
};

} // namespace qx::inet
