#pragma once

// Client certificates: the files a user or host chose for a server, loaded
// with OpenSSL into a certificate, its key and its chain that every later
// handshake with that server presents. The choice is kept for the server's
// host and port for the rest of the process; a passphrase is used once, to
// open the files, and never kept.

#include "TlsCheck.h"

#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qx::inet {

// Which files hold the certificate: a PKCS#12 file, or a PEM certificate
// with its key in the same file or in `keyFile`. Never a passphrase, so that
// it can be stored, compared and shown.
struct ClientCertificateChoice {
  std::string certificateFile;
  std::string keyFile; // empty: the key is in certificateFile
  bool operator==(const ClientCertificateChoice&) const = default;
};

struct EvpKeyDeleter {
  void operator()(EVP_PKEY* key) const noexcept { EVP_PKEY_free(key); }
};

// Why a choice could not be loaded, in words that name the file.
struct ClientCertificateFailure {
  enum class Kind { Unreadable, WrongPassphrase, NoCertificate, NoKey, KeyMismatch };
  Kind kind;
  std::string report;
};

class ClientIdentity {
public:
  // Loads the files of `choice`, opening them with `passphrase` where they
  // are encrypted. Null on failure, with `failure` filled in.
  static std::shared_ptr<const ClientIdentity> Load(const ClientCertificateChoice& choice,
                                                    std::string_view passphrase,
                                                    ClientCertificateFailure& failure);

  // Makes the handshakes of `ctx` present this certificate.
  bool Install(SSL_CTX* ctx) const;

  const ClientCertificateChoice& Choice() const noexcept { return m_choice; }
  // SHA-256 of the certificate: what tells one identity from another (a
  // connection made with one serves only requests made with the same).
  const Fingerprint& Identity() const noexcept { return m_fingerprint; }

private:
  ClientCertificateChoice m_choice;
  std::unique_ptr<X509, X509Deleter> m_certificate;
  std::unique_ptr<EVP_PKEY, EvpKeyDeleter> m_key;
  std::vector<std::unique_ptr<X509, X509Deleter>> m_chain;
  Fingerprint m_fingerprint{};
};

// The identities chosen in this process, per host and port: the prompt's
// answers.
std::shared_ptr<const ClientIdentity> ChosenIdentity(const std::string& host, unsigned port);
void KeepIdentity(const std::string& host, unsigned port,
                  std::shared_ptr<const ClientIdentity> identity);
// The identities of the certificate files of server entries and of the
// host's settings, each loaded once in this process: without a passphrase on first use, else from
// the prompt's answer (KeepEntryIdentity). Null, with `failure` saying why, while the file cannot
// be opened.
std::shared_ptr<const ClientIdentity> EntryIdentity(const std::string& file,
                                                    ClientCertificateFailure& failure);
void KeepEntryIdentity(const std::string& file, std::shared_ptr<const ClientIdentity> identity);
// Hosts and ports whose server asked for a client certificate in this
// process: their connections make full handshakes, since a resumed one is
// not asked again and a refusal would not show as such.
void NoteCertificateWanted(const std::string& host, unsigned port);
bool CertificateWanted(const std::string& host, unsigned port);

// Forgets every chosen identity, the entries' too (tests; a host that logs
// out).
void ForgetIdentities() noexcept;

// The certificates a host set ahead of time, per host ("name" or
// "name:port"), replacing what was set before. A setting for a host and port
// is tried once; one that needs a passphrase is offered in the prompt.
void SetConfiguredClientCertificates(
    std::vector<std::pair<std::string, ClientCertificateChoice>> set);
std::optional<ClientCertificateChoice> ConfiguredClientCertificate(const std::string& host,
                                                                   unsigned port);

} // namespace qx::inet
