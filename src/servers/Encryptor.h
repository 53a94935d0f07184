#pragma once

// The module's byte-text cipher interface, used by the server list for the
// passwords it stores. See QXZBEncryptor.h for the two-call convention.

#include <quorvex/servers/QXZBEncryptor.h>

#include <cstddef>
#include <memory>
#include <string>

class Encryptor {
public:
  virtual ~Encryptor() = default;
  virtual void Release() = 0;
  virtual bool Encrypt(const char* input, char* output, std::size_t* outputLength) = 0;
  virtual bool Decrypt(const char* input, char* output, std::size_t* outputLength) = 0;
};

// A new encryptor for the method, or null: TEA needs a key of exactly 16 bytes.
Encryptor* CreateEncryptor(QXZBEncryptor::eEncryptionMethod method, const char* key);

struct EncryptorRelease {
  void operator()(Encryptor* e) const {
    if (e) e->Release();
  }
};
using EncryptorPtr = std::unique_ptr<Encryptor, EncryptorRelease>;

namespace qx {
// Hands `result` over by the two-call convention.
bool DeliverText(const std::string& result, char* output, std::size_t* outputLength);
} // namespace qx
