#pragma once

// Server certificate checking for one request. OpenSSL verifies the chain
// against the default trust store and the name against the host that each
// connection reaches (a redirect's target included); every problem found is
// recorded with the leaf certificate, so that the caller can be told which
// and may accept exactly that certificate, for that host and port, for the
// session.

#include <quorvex/platform/WinTypes.h>

#include <curl/curl.h>
#include <openssl/x509.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>

namespace qx::inet {

using Fingerprint = std::array<std::uint8_t, 32>; // SHA-256 of the DER form

// Certificates that the user accepted in a session, each for the host and
// port it was presented by, with the problems (QXCertificateProblem bits)
// accepted for it.
using AcceptedCertificate = std::tuple<std::string, unsigned, Fingerprint>;
using AcceptedCertificates = std::map<AcceptedCertificate, unsigned>;

struct X509Deleter {
  void operator()(X509* c) const noexcept { X509_free(c); }
};

class ClientIdentity;

struct TlsCheck {
  // The host and port of the last connection that began a handshake: the
  // name its certificate must match. Set for each connection from the URL
  // that connection serves.
  std::string host;
  unsigned port = 0;
  const AcceptedCertificates* accepted = nullptr;

  // Filled during the handshake.
  unsigned problems = 0; // QXCertificateProblem bits
  bool acceptedByUser = false;
  std::unique_ptr<X509, X509Deleter> leaf; // the server's certificate

  // The client certificate of the last connection made (null: none), and
  // whether its server asked for one; a request sent again after a
  // certificate was chosen opens a connection of its own.
  std::shared_ptr<const ClientIdentity> clientIdentity;
  bool clientCertificateAsked = false;
  bool freshConnection = false;

  // The client certificate file of the server entry the request is made
  // for, and the host and port of that entry's server: the only ones it is
  // shown to. Empty file: none.
  struct EntryCertificate {
    std::string file;
    std::string host;
    unsigned port = 0;
  };
  EntryCertificate entryCertificate;
  // Whether the entry's certificate is the one for the connection at hand.
  bool EntryCertificateApplies() const noexcept;

  void Reset() {
    problems = 0;
    acceptedByUser = false;
    leaf.reset();
  }
  // Before each attempt of a request.
  void ResetAttempt() {
    Reset();
    clientCertificateAsked = false;
  }
  // The server asked for a client certificate and got none.
  bool ClientCertificateMissing() const noexcept {
    return clientCertificateAsked && !clientIdentity;
  }
  // The internet code for the recorded problems (0 when none): 12045 for an
  // unknown issuer, 12037 for dates, 12038 for the name, 12157 for others.
  DWORD ErrorCode() const;
  // Whether the user may accept these problems (no unknown kind among them).
  bool Acceptable() const;
};

// CURLOPT_SSL_CTX_FUNCTION, called for each new connection; the user
// pointer is the request's TlsCheck. The lowest TLS version is set with the
// request's options (ApplyTlsOptions).
CURLcode PrepareSslContext(CURL* curl, void* sslContext, void* check);

// The client certificate a connection to the host shows: the one chosen for
// it in this process, else the one set for it ahead of time; null for none.
std::shared_ptr<const ClientIdentity> ClientIdentityFor(const std::string& host, unsigned port);
// The one the connection of `check` shows: the certificate of the server
// entry the request is made for, where it applies (null while it cannot be
// opened); else as above.
std::shared_ptr<const ClientIdentity> ClientIdentityFor(const TlsCheck& check);

struct CertificateText {
  std::string subject, issuer, validFrom, validTo, sha256;
  Fingerprint fingerprint{};
};
CertificateText DescribeCertificate(X509* certificate);

} // namespace qx::inet
