// The password cipher: Decrypt of the input as cipher text, and Encrypt then
// Decrypt of the input as plain text, both through the two-call convention.

#include "servers/Encryptor.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr char kKey[] = "0123456789abcdef";

void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_encryptor: %s\n", what);
  std::abort();
}

using Operation = bool (Encryptor::*)(const char*, char*, std::size_t*);

// The result by the two-call convention, checking the convention on the way.
std::optional<std::string> TwoCalls(Encryptor& cipher, Operation op, const std::string& input) {
  std::size_t needed = 0;
  if (!(cipher.*op)(input.c_str(), nullptr, &needed)) return std::nullopt;
  if (needed == 0) Fail("a length without room for the terminator");

  std::vector<char> buffer(needed + 1, '\x7f');
  std::size_t tooSmall = needed - 1;
  if ((cipher.*op)(input.c_str(), buffer.data(), &tooSmall)) Fail("a too small buffer was taken");
  if (tooSmall != needed - 1 || buffer[0] != '\x7f') Fail("a refused call changed its outputs");

  std::size_t length = needed + 1;
  if (!(cipher.*op)(input.c_str(), buffer.data(), &length)) Fail("the second call failed");
  if (length != needed + 1) Fail("the second call changed the length");
  if (buffer[needed - 1] != '\0' || buffer[needed] != '\x7f')
    Fail("the text is not as long as said");
  if (std::strlen(buffer.data()) != needed - 1) Fail("a NUL inside the result");
  return std::string(buffer.data(), needed - 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const EncryptorPtr cipher(CreateEncryptor(QXZBEncryptor::TEA, kKey));
  if (!cipher) Fail("no cipher for a 16-byte key");

  // Up to the first NUL, as the functions read their input.
  const std::string text(reinterpret_cast<const char*>(data),
                         strnlen(reinterpret_cast<const char*>(data), size));

  TwoCalls(*cipher, &Encryptor::Decrypt, text);

  const auto cipherText = TwoCalls(*cipher, &Encryptor::Encrypt, text);
  if (!cipherText) Fail("Encrypt refused a text");
  if (cipherText->size() != (text.size() + 1) / 2 * 16) Fail("a cipher text of the wrong length");
  const auto plain = TwoCalls(*cipher, &Encryptor::Decrypt, *cipherText);
  if (!plain) Fail("Decrypt refused what Encrypt wrote");
  if (*plain != text) Fail("Decrypt did not give back what Encrypt took");
  return 0;
}
