#pragma once

// Encrypts and decrypts 8-bit texts for host code.
//
// Encrypt and Decrypt follow the two-call convention: with a null output they
// store the result's length, terminating NUL included, in `outputLength` and
// return true; with an output buffer they copy the result and its NUL when
// `*outputLength` is at least that length (the length is then left as it
// was), and otherwise return false and write nothing.

#include <quorvex/Export.h>

#include <cstddef>
#include <cstdint>

class QX_EXPORT QXZBEncryptor {
public:
  enum eEncryptionMethod : std::int32_t {
    TEA = 0 // 16-character key; cipher text of 16 hexadecimal digits per two bytes
  };

  // A new encryptor. A method other than TEA, or a key that is not exactly 16
  // bytes long (or null), gives an object whose operations always fail.
  static QXZBEncryptor* Create(eEncryptionMethod method, const char* key);

  virtual ~QXZBEncryptor();
  virtual void Release() = 0;
  virtual bool Encrypt(const char* input, char* output, std::size_t* outputLength) = 0;
  virtual bool Decrypt(const char* input, char* output, std::size_t* outputLength) = 0;
};
