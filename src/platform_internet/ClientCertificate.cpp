/*
 * Loads a client certificate, its chain and its private key from PEM or PKCS#12 files into an
 * identity, and installs that identity into an SSL_CTX. Each failure is sorted into a kind and
 * given a message naming the file. One process-wide registry, guarded by a single mutex, holds
 * four things: identities chosen per host and port, identities loaded per file, the configured
 * host-to-certificate list, and the host/port pairs that asked for a certificate.
 */
#include "ClientCertificate.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <strings.h>
#include <tuple>

namespace qx::inet {
namespace {

using BioPtr = std::unique_ptr<BIO, decltype(&BIO_free)>;

// Frees the parsed PKCS#12 structure on every path out of Load.
struct Pkcs12Deleter {
  void operator()(PKCS12* p) const noexcept { PKCS12_free(p); }
};

std::string Quoted(const std::string& file) {
  return "\"" + file + "\"";
}

// The passphrase as OpenSSL's PEM reader asks for it.
int GivePassphrase(char* buffer, int size, int, void* data) {
  // A passphrase longer than OpenSSL's buffer returns -1, which makes the read fail. No
  // terminating zero is written, because the reader uses the returned length.
  const auto* passphrase = static_cast<const std::string_view*>(data);
  if (passphrase->size() > static_cast<std::size_t>(size)) return -1;
  std::memcpy(buffer, passphrase->data(), passphrase->size());
  return static_cast<int>(passphrase->size());
}

BioPtr OpenFile(const std::string& file, ClientCertificateFailure& failure) {
  // errno is cleared before the open and saved before ERR_clear_error, so the message cites the
  // open's own error, or gives no reason when none was set.
  errno = 0;
  BioPtr bio(BIO_new_file(file.c_str(), "rb"), BIO_free);
  if (!bio) {
    const int error = errno;
    ERR_clear_error();
    failure = {ClientCertificateFailure::Kind::Unreadable,
               "The client certificate file " + Quoted(file) + " cannot be read" +
                   (error ? std::string(": ") + std::strerror(error) : std::string()) + "."};
  }
  return bio;
}

// Whether the last OpenSSL failure says the passphrase was wrong (or
// missing) rather than the file malformed.
bool PassphraseRefused() {
  bool refused = false;
  // The whole error queue is drained, so a matching reason anywhere in it counts, and the queue is
  // left empty.
  while (const unsigned long e = ERR_get_error()) {
    const int reason = ERR_GET_REASON(e);
    if (reason == PEM_R_BAD_DECRYPT || reason == PEM_R_BAD_PASSWORD_READ ||
        reason == PKCS12_R_MAC_VERIFY_FAILURE || reason == EVP_R_BAD_DECRYPT)
      refused = true;
  }
  return refused;
}

void WrongPassphrase(const std::string& file, ClientCertificateFailure& failure) {
  failure = {ClientCertificateFailure::Kind::WrongPassphrase,
             "The passphrase does not open the client certificate file " + Quoted(file) + "."};
}

bool IsPem(BIO* bio) {
  // A PEM file is recognised by its first ten bytes, and the BIO is rewound so the parser reads
  // from the start. A file shorter than ten bytes is treated as PKCS#12.
  char start[11] = {};
  const int n = BIO_read(bio, start, 10);
  BIO_reset(bio);
  return n == 10 && std::strncmp(start, "-----BEGIN", 10) == 0;
}

} // namespace

std::shared_ptr<const ClientIdentity> ClientIdentity::Load(const ClientCertificateChoice& choice,
                                                           std::string_view passphrase,
                                                           ClientCertificateFailure& failure) {
  // Errors left by earlier OpenSSL calls are cleared, so PassphraseRefused sees only the ones from
  // this load.
  ERR_clear_error();
  auto identity = std::shared_ptr<ClientIdentity>(new ClientIdentity());
  identity->m_choice = choice;
  const std::string& certFile = choice.certificateFile;
  BioPtr bio = OpenFile(certFile, failure);
  if (!bio) return nullptr;
  std::string_view phrase = passphrase;
  if (!IsPem(bio.get())) {
    std::unique_ptr<PKCS12, Pkcs12Deleter> p12(d2i_PKCS12_bio(bio.get(), nullptr));
    if (!p12) {
      ERR_clear_error();
      failure = {ClientCertificateFailure::Kind::NoCertificate,
                 "The client certificate file " + Quoted(certFile) +
                     " is neither a PEM certificate nor a PKCS#12 file."};
      return nullptr;
    }
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    STACK_OF(X509)* chain = nullptr;
    const std::string pass(phrase);
    // The passphrase is copied into a zero-terminated string for PKCS12_parse and wiped right
    // afterwards, whatever the result.
    const int parsed = PKCS12_parse(p12.get(), pass.c_str(), &key, &cert, &chain);
    OPENSSL_cleanse(const_cast<char*>(pass.data()), pass.size());
    if (parsed != 1) {
      // A PKCS#12 file that parsed as one fails here on its MAC: the
      // passphrase.
      ERR_clear_error();
      WrongPassphrase(certFile, failure);
      return nullptr;
    }
    identity->m_key.reset(key);
    identity->m_certificate.reset(cert);
    if (chain) {
      // Shifting takes each certificate out of the stack, so m_chain owns it and sk_X509_free
      // frees only the empty stack.
      while (X509* c = sk_X509_shift(chain))
        identity->m_chain.emplace_back(c);
      sk_X509_free(chain);
    }
  } else {
    identity->m_certificate.reset(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    if (!identity->m_certificate) {
      ERR_clear_error();
      failure = {ClientCertificateFailure::Kind::NoCertificate,
                 "The client certificate file " + Quoted(certFile) + " holds no certificate."};
      return nullptr;
    }
    // Further certificates in the same file become the chain. The read that ends the loop leaves
    // an error, which is cleared next.
    while (X509* more = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr))
      identity->m_chain.emplace_back(more);
    ERR_clear_error();
    // When no key file is given, the key is sought in the certificate file itself.
    const std::string& keyFile = choice.keyFile.empty() ? certFile : choice.keyFile;
    BioPtr keyBio = OpenFile(keyFile, failure);
    if (!keyBio) return nullptr;
    identity->m_key.reset(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, GivePassphrase, &phrase));
    if (!identity->m_key) {
      // A key that fails because of its passphrase is reported as WrongPassphrase, including when
      // the passphrase is empty; any other failure is reported as NoKey.
      if (PassphraseRefused()) {
        WrongPassphrase(keyFile, failure);
      } else {
        failure = {ClientCertificateFailure::Kind::NoKey,
                   "The key file " + Quoted(keyFile) + " holds no private key that can be read."};
      }
      return nullptr;
    }
  }
  // For both file formats, the key is checked against the certificate before the identity is
  // returned.
  if (!identity->m_certificate || !identity->m_key ||
      X509_check_private_key(identity->m_certificate.get(), identity->m_key.get()) != 1) {
    ERR_clear_error();
    failure = {ClientCertificateFailure::Kind::KeyMismatch,
               "The key in " + Quoted(choice.keyFile.empty() ? certFile : choice.keyFile) +
                   " does not belong to the certificate in " + Quoted(certFile) + "."};
    return nullptr;
  }
  identity->m_fingerprint = DescribeCertificate(identity->m_certificate.get()).fingerprint;
  return identity;
}

// Returns false at the first call the context refuses, and makes no further calls after it.
bool ClientIdentity::Install(SSL_CTX* ctx) const {
  if (SSL_CTX_use_certificate(ctx, m_certificate.get()) != 1 ||
      SSL_CTX_use_PrivateKey(ctx, m_key.get()) != 1)
    return false;
  for (const auto& c : m_chain) {
    // The context takes its own reference of each chain certificate.
    if (SSL_CTX_add1_chain_cert(ctx, c.get()) != 1) return false;
  }
  return true;
}

namespace {

// A single instance, guarded by its mutex, holds all registry state: chosen keyed by host and
// port, entries keyed by certificate file, configured as an ordered list, and wanted as host/port
// pairs.
struct Identities {
  std::mutex lock;
  std::map<std::tuple<std::string, unsigned>, std::shared_ptr<const ClientIdentity>> chosen;
  std::map<std::string, std::shared_ptr<const ClientIdentity>> entries; // by file
  std::vector<std::pair<std::string, ClientCertificateChoice>> configured;
  std::set<std::tuple<std::string, unsigned>> wanted;
};

// A function-local static, built on first use.
Identities& TheIdentities() {
  static Identities identities;
  return identities;
}

} // namespace

std::shared_ptr<const ClientIdentity> ChosenIdentity(const std::string& host, unsigned port) {
  Identities& all = TheIdentities();
  const std::lock_guard guard(all.lock);
  const auto found = all.chosen.find({host, port});
  return found == all.chosen.end() ? nullptr : found->second;
}

// Replaces any identity kept before for the same host and port.
void KeepIdentity(const std::string& host, unsigned port,
                  std::shared_ptr<const ClientIdentity> identity) {
  Identities& all = TheIdentities();
  const std::lock_guard guard(all.lock);
  all.chosen[{host, port}] = std::move(identity);
}

std::shared_ptr<const ClientIdentity> EntryIdentity(const std::string& file,
                                                    ClientCertificateFailure& failure) {
  Identities& all = TheIdentities();
  {
    // The lock covers only the lookup, and the file is loaded with the lock released and stored
    // afterwards. A concurrent call for the same file may therefore load it too, and the last
    // store wins.
    const std::lock_guard guard(all.lock);
    const auto found = all.entries.find(file);
    if (found != all.entries.end()) return found->second;
  }
  // Entry files are loaded with no separate key file and an empty passphrase.
  auto loaded = ClientIdentity::Load(ClientCertificateChoice{file, {}}, {}, failure);
  if (loaded) KeepEntryIdentity(file, loaded);
  return loaded;
}

void KeepEntryIdentity(const std::string& file, std::shared_ptr<const ClientIdentity> identity) {
  Identities& all = TheIdentities();
  const std::lock_guard guard(all.lock);
  all.entries[file] = std::move(identity);
}

void NoteCertificateWanted(const std::string& host, unsigned port) {
  Identities& all = TheIdentities();
  const std::lock_guard guard(all.lock);
  // A pair noted again leaves the set unchanged.
  all.wanted.emplace(host, port);
}

bool CertificateWanted(const std::string& host, unsigned port) {
  Identities& all = TheIdentities();
  const std::lock_guard guard(all.lock);
  return all.wanted.count({host, port}) != 0;
}

// Only the loaded identities are dropped, while the configured list and the wanted pairs remain.
void ForgetIdentities() noexcept {
  Identities& all = TheIdentities();
  const std::lock_guard guard(all.lock);
  all.chosen.clear();
  all.entries.clear();
}

void SetConfiguredClientCertificates(
    std::vector<std::pair<std::string, ClientCertificateChoice>> set) {
  Identities& all = TheIdentities();
  const std::lock_guard guard(all.lock);
  all.configured = std::move(set);
}

std::optional<ClientCertificateChoice> ConfiguredClientCertificate(const std::string& host,
                                                                   unsigned port) {
  Identities& all = TheIdentities();
  const std::lock_guard guard(all.lock);
  // An exact "host:port" entry wins wherever it stands in the list; otherwise the first entry
  // naming the bare host is used, and both comparisons ignore case. With entries host.test then
  // HOST.TEST:443, host.test on port 443 gets the second entry and on port 80 the first.
  const std::string withPort = host + ":" + std::to_string(port);
  std::optional<ClientCertificateChoice> byName;
  for (const auto& [name, choice] : all.configured) {
    if (strcasecmp(name.c_str(), withPort.c_str()) == 0) return choice;
    if (!byName && strcasecmp(name.c_str(), host.c_str()) == 0) byName = choice;
  }
  return byName;
}

} // namespace qx::inet
