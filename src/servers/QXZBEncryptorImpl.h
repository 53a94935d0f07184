/*
 * Declares the QXZBEncryptor implementation, which owns an inner Encryptor through EncryptorPtr
 * and releases it when the wrapper is deleted.
 */
#pragma once

#include "servers/Encryptor.h"

#include <quorvex/servers/QXZBEncryptor.h>

class QXZBEncryptorImpl : public QXZBEncryptor {
public:
  enum eCreateError { CreateFailed = 0 };

  QXZBEncryptorImpl(eEncryptionMethod method, const char* key);

  void Release() override;
  bool Encrypt(const char* input, char* output, std::size_t* outputLength) override;
  bool Decrypt(const char* input, char* output, std::size_t* outputLength) override;

private:
  EncryptorPtr inner_; // null when the method or key has no encryptor
};
