#include "CompanyTrust.h"
#include "TrustStore.h"

#include "TlsCheck.h"

#include <openssl/err.h>
#include <openssl/pem.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace qx::inet {
namespace {

using Authorities = std::vector<std::unique_ptr<X509, X509Deleter>>;

struct DirCloser {
  void operator()(DIR* dir) const noexcept { closedir(dir); }
};

void ReadPemFile(const std::string& file, Authorities& into) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_file(file.c_str(), "r"), BIO_free);
  if (!bio) return;
  while (X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr))
    into.emplace_back(cert);
}

Authorities ReadLocation(const std::string& location) {
  Authorities found;
  struct stat info {};
  if (location.empty() || stat(location.c_str(), &info) != 0) return found;
  if (S_ISDIR(info.st_mode)) {
    std::unique_ptr<DIR, DirCloser> dir(opendir(location.c_str()));
    if (!dir) return found;
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir.get())) {
      const std::string name = entry->d_name;
      if (name.empty() || name.front() == '.') continue;
      names.push_back(location + "/" + name);
    }
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
      struct stat each {};
      if (stat(name.c_str(), &each) == 0 && S_ISREG(each.st_mode)) ReadPemFile(name, found);
    }
  } else {
    ReadPemFile(location, found);
  }
  // A file that is not PEM leaves its error behind; it must not show up as
  // the failure of a later TLS call.
  ERR_clear_error();
  return found;
}

struct CompanyAuthorities {
  std::mutex lock;
  std::string location;
  std::shared_ptr<const Authorities> certificates;
};

CompanyAuthorities& TheAuthorities() {
  static CompanyAuthorities authorities;
  return authorities;
}

} // namespace

void SetCompanyAuthorities(const std::string& location) {
  CompanyAuthorities& all = TheAuthorities();
  {
    const std::lock_guard guard(all.lock);
    if (location == all.location && (all.certificates || location.empty())) return;
  }
  auto read = std::make_shared<const Authorities>(ReadLocation(location));
  const std::lock_guard guard(all.lock);
  all.location = location;
  all.certificates = location.empty() ? nullptr : std::move(read);
}

std::string CompanyAuthoritiesLocation() {
  CompanyAuthorities& all = TheAuthorities();
  const std::lock_guard guard(all.lock);
  return all.certificates ? all.location : std::string();
}

bool InstallVerifyStore(SSL_CTX* ctx, X509_STORE* store) {
  std::shared_ptr<const Authorities> certificates;
  {
    CompanyAuthorities& all = TheAuthorities();
    const std::lock_guard guard(all.lock);
    certificates = all.certificates;
  }
  if (!certificates) return SSL_CTX_set1_verify_cert_store(ctx, store) == 1;
  // The process's store is shared by every connection: the authorities go
  // into a store of this connection's own, with every certificate of the
  // process's store and its verification flags, so that a setting taken
  // back is not trusted on.
  std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> own(X509_STORE_new(), X509_STORE_free);
  if (!own) return false;
  if (X509_VERIFY_PARAM_inherit(X509_STORE_get0_param(own.get()), X509_STORE_get0_param(store)) !=
      1)
    return false;
  if (STACK_OF(X509)* held = X509_STORE_get1_all_certs(store)) {
    for (int i = 0; i < sk_X509_num(held); ++i)
      X509_STORE_add_cert(own.get(), sk_X509_value(held, i));
    sk_X509_pop_free(held, X509_free);
  }
  AddTrustFolders(own.get());
  for (const auto& cert : *certificates)
    X509_STORE_add_cert(own.get(), cert.get());
  // Adding what the store holds already fails harmlessly; no such error may
  // show up as the failure of a later TLS call.
  ERR_clear_error();
  return SSL_CTX_set1_verify_cert_store(ctx, own.get()) == 1;
}

} // namespace qx::inet
