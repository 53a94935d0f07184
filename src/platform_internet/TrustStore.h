#pragma once

// The certificates every TLS connection of the process is verified against,
// loaded once: the system's bundle and folder (OpenSSL's default locations
// and libcurl's), or the bundle and folders SSL_CERT_FILE and SSL_CERT_DIR
// name instead. Loaded again when either variable changes, or after a while,
// so that an updated system store is seen by a long-running process.

#include <openssl/x509.h>

#include <cstdint>
#include <memory>

namespace qx::inet {

struct X509StoreDeleter {
  void operator()(X509_STORE* s) const noexcept { X509_STORE_free(s); }
};
using X509StorePtr = std::unique_ptr<X509_STORE, X509StoreDeleter>;

struct TrustStore {
  X509StorePtr store;           // a reference of its own; null when it cannot be built
  std::uint64_t generation = 0; // changes whenever the store is loaded anew
};

TrustStore CurrentTrustStore();
// The generation CurrentTrustStore would give now, without loading anything.
std::uint64_t TrustStoreGeneration();

// Makes `store` look up the trust folders as the process's store does: a
// store built from the certificates of that one holds its bundles only.
void AddTrustFolders(X509_STORE* store);

} // namespace qx::inet
