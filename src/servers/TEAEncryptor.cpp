/*
 * Encrypts and decrypts texts with the Tiny Encryption Algorithm under a 16-byte key. Encrypt pads
 * the text to an even length, enciphers each byte pair as one two-word block and writes it as 16
 * hex digits; Decrypt parses the 16-digit groups back into words, deciphers them and keeps each
 * word's low byte. Both wipe their plain-text working copy on leaving and hand the result out
 * through DeliverText. CreateEncryptor makes the encryptor only for the TEA method.
 */
#include "servers/TEAEncryptor.h"
#include "common/WipedText.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {

constexpr std::uint32_t Delta = 0x9E3779B9u;
constexpr int Cycles = 32;
constexpr std::size_t KeyLength = 16;
constexpr std::size_t GroupLength = 16;
constexpr std::size_t HalfLength = 8;

// One word of a cipher group as the standard unsigned conversion in base 16
// reads it, never looking beyond the group's eight characters.
std::uint32_t ReadHalf(const char* text) {
  char half[HalfLength + 1] = {};
  std::memcpy(half, text, HalfLength);
  return static_cast<std::uint32_t>(std::strtoul(half, nullptr, 16));
}

// Sign extension keeps the low byte, which is all that decryption takes back.
std::uint32_t ByteWord(char c) {
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c)));
}

} // namespace

TEAEncryptor::TEAEncryptor(const char* key) {
  // strnlen looks at no more than 17 bytes, so a longer key reads as 17 and is refused just like a
  // shorter one.
  if (!key || strnlen(key, KeyLength + 1) != KeyLength) throw CreateFailed;
  for (std::size_t w = 0; w < key_.size(); ++w) {
    std::uint32_t word = 0;
    for (std::size_t b = 0; b < 4; ++b)
      word |= static_cast<std::uint32_t>(static_cast<unsigned char>(key[w * 4 + b])) << (8 * b);
    key_[w] = word;
  }
}

void TEAEncryptor::Release() {
  delete this;
}

void TEAEncryptor::EncipherBlock(std::uint32_t& y, std::uint32_t& z) const {
  std::uint32_t sum = 0;
  // Each of the 32 cycles advances sum by Delta, mixes z into y and then the new y into z, all
  // modulo 2^32.
  for (int i = 0; i < Cycles; ++i) {
    sum += Delta;
    y += ((z << 4) + key_[0]) ^ (z + sum) ^ ((z >> 5) + key_[1]);
    z += ((y << 4) + key_[2]) ^ (y + sum) ^ ((y >> 5) + key_[3]);
  }
}

void TEAEncryptor::DecipherBlock(std::uint32_t& y, std::uint32_t& z) const {
  // Delta * Cycles wraps modulo 2^32 to the sum the last encipher cycle reached; the rounds then
  // run backwards, undoing z before y because z was changed last.
  std::uint32_t sum = Delta * Cycles;
  for (int i = 0; i < Cycles; ++i) {
    z -= ((y << 4) + key_[2]) ^ (y + sum) ^ ((y >> 5) + key_[3]);
    y -= ((z << 4) + key_[0]) ^ (z + sum) ^ ((z >> 5) + key_[1]);
    sum -= Delta;
  }
}

bool TEAEncryptor::Encrypt(const char* input, char* output, std::size_t* outputLength) {
  if (!input || !outputLength) return false;
  std::string plain(input);
  const qx::WipeOnExit<char> wipe(plain);
  // An odd text gets a zero byte so every block has two bytes; example: abc becomes four bytes,
  // two blocks, 32 hex digits.
  if (plain.size() % 2) plain.push_back('\0');

  std::string result;
  // Each plain byte becomes eight hex digits, since two bytes make one 16-digit group.
  result.reserve(plain.size() * 8);
  char block[GroupLength + 1];
  for (std::size_t i = 0; i < plain.size(); i += 2) {
    std::uint32_t y = ByteWord(plain[i]);
    std::uint32_t z = ByteWord(plain[i + 1]);
    EncipherBlock(y, z);
    // NOLINTNEXTLINE(cert-err33-c): two 32-bit words always fill the block exactly
    std::snprintf(block, sizeof block, "%08X%08X", static_cast<unsigned>(y),
                  static_cast<unsigned>(z));
    result.append(block, GroupLength);
  }
  return qx::DeliverText(result, output, outputLength);
}

bool TEAEncryptor::Decrypt(const char* input, char* output, std::size_t* outputLength) {
  if (!input || !outputLength) return false;
  const std::size_t length = std::strlen(input);
  if (length % GroupLength) return false;

  std::string result;
  const qx::WipeOnExit<char> wipe(result);
  result.reserve(length / 8);
  for (std::size_t i = 0; i < length; i += GroupLength) {
    std::uint32_t y = ReadHalf(input + i);
    std::uint32_t z = ReadHalf(input + i + HalfLength);
    DecipherBlock(y, z);
    result.push_back(static_cast<char>(y & 0xFF));
    result.push_back(static_cast<char>(z & 0xFF));
  }
  // Cutting at the first zero byte drops the padding Encrypt added; continuing the example, the
  // four bytes a, b, c, 0 come back as abc.
  result.resize(std::strlen(result.c_str()));
  return qx::DeliverText(result, output, outputLength);
}

Encryptor* CreateEncryptor(QXZBEncryptor::eEncryptionMethod method, const char* key) {
  // Other methods give null, as do a rejected key and a failed allocation; the caller ends a
  // returned encryptor with Release.
  if (method != QXZBEncryptor::TEA) return nullptr;
  try {
    return new TEAEncryptor(key);
  } catch (TEAEncryptor::eCreateError) {
    return nullptr;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
