/*
 * Implements the public QXZBEncryptor factory by wrapping the module's Encryptor. Create builds a
 * wrapper whose constructor may make an inner TEA encryptor. Encrypt and Decrypt forward to that
 * inner encryptor and return false rather than letting an exception escape.
 */
#include "servers/QXZBEncryptorImpl.h"

#include <new>

QXZBEncryptor::~QXZBEncryptor() = default;

QXZBEncryptor* QXZBEncryptor::Create(eEncryptionMethod method, const char* key) {
  try {
    return new QXZBEncryptorImpl(method, key);
  } catch (QXZBEncryptorImpl::eCreateError) {
    return nullptr;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

QXZBEncryptorImpl::QXZBEncryptorImpl(eEncryptionMethod method, const char* key) {
  // Any method other than TEA, or a key that CreateEncryptor refuses, leaves inner_ null, so every
  // later Encrypt and Decrypt returns false.
  if (method == TEA) inner_.reset(CreateEncryptor(method, key));
}

void QXZBEncryptorImpl::Release() {
  // The object must have come from new, as Create makes it, and cannot be used after this call.
  delete this;
}

bool QXZBEncryptorImpl::Encrypt(const char* input, char* output, std::size_t* outputLength) {
  if (!inner_ || !outputLength) return false;
  try {
    return inner_->Encrypt(input, output, outputLength);
  } catch (...) {
    return false;
  }
}

bool QXZBEncryptorImpl::Decrypt(const char* input, char* output, std::size_t* outputLength) {
  if (!inner_ || !outputLength) return false;
  try {
    return inner_->Decrypt(input, output, outputLength);
  } catch (...) {
    return false;
  }
}
