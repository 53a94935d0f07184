#pragma once

// Tiny Encryption Algorithm over texts: every two plain bytes become one
// 64-bit block, written as 16 uppercase hexadecimal digits.

#include "servers/Encryptor.h"

#include <array>
#include <cstdint>

class TEAEncryptor : public Encryptor {
public:
  enum eCreateError { CreateFailed = 0 };

  // The 16 bytes of `key` as they stand; throws eCreateError for a null key
  // or one of another length.
  explicit TEAEncryptor(const char* key);

  void Release() override;
  bool Encrypt(const char* input, char* output, std::size_t* outputLength) override;
  // Refuses a text whose length is not a whole number of 16-digit groups.
  bool Decrypt(const char* input, char* output, std::size_t* outputLength) override;

  void EncipherBlock(std::uint32_t& y, std::uint32_t& z) const;
  void DecipherBlock(std::uint32_t& y, std::uint32_t& z) const;

private:
  std::array<std::uint32_t, 4> key_{};
};
