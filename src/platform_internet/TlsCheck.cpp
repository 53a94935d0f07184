#include "TlsCheck.h"

#include "ClientCertificate.h"
#include "CompanyTrust.h"
#include "CurlHandles.h"
#include "TrustStore.h"

#include <quorvex/platform/PromptHandler.h>

#include <curl/curl.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <strings.h>

namespace qx::inet {
namespace {

unsigned ProblemOf(int error) {
  switch (error) {
  case X509_V_ERR_CERT_HAS_EXPIRED:
  case X509_V_ERR_CERT_NOT_YET_VALID:
  case X509_V_ERR_ERROR_IN_CERT_NOT_BEFORE_FIELD:
  case X509_V_ERR_ERROR_IN_CERT_NOT_AFTER_FIELD:
    return QXCertDateInvalid;
  case X509_V_ERR_HOSTNAME_MISMATCH:
  case X509_V_ERR_IP_ADDRESS_MISMATCH:
    return QXCertNameMismatch;
  case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
  case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
  case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
  case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
  case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
  case X509_V_ERR_CERT_UNTRUSTED:
    return QXCertUnknownIssuer;
  default:
    return QXCertOtherProblem;
  }
}

bool IsIpAddress(const std::string& host) {
  unsigned char buffer[sizeof(in6_addr)];
  return inet_pton(AF_INET, host.c_str(), buffer) == 1 ||
         inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

// Every verification error is noted and verification goes on, so that all
// problems are known at the end; the decision is taken once, below.
int NoteProblem(int ok, X509_STORE_CTX* store) {
  auto* check = static_cast<TlsCheck*>(X509_STORE_CTX_get_app_data(store));
  if (!ok && check) check->problems |= ProblemOf(X509_STORE_CTX_get_error(store));
  return 1;
}

int VerifyServerCertificate(X509_STORE_CTX* store, void* arg) {
  auto* check = static_cast<TlsCheck*>(arg);
  check->Reset();
  X509_STORE_CTX_set_app_data(store, check);
  X509_STORE_CTX_set_verify_cb(store, NoteProblem);
  const int verified = X509_verify_cert(store);
  if (X509* leaf = X509_STORE_CTX_get0_cert(store)) {
    X509_up_ref(leaf);
    check->leaf.reset(leaf);
  }
  if (verified <= 0 && check->problems == 0) check->problems = QXCertOtherProblem;
  if (check->problems == 0) return 1;
  if (check->leaf && check->accepted && check->Acceptable()) {
    // No exception may unwind through OpenSSL: a certificate that cannot be
    // described (memory) is simply not the accepted one.
    try {
      const auto found = check->accepted->find(
          {check->host, check->port, DescribeCertificate(check->leaf.get()).fingerprint});
      if (found != check->accepted->end() && (check->problems & ~found->second) == 0) {
        check->acceptedByUser = true;
        X509_STORE_CTX_set_error(store, X509_V_OK);
        return 1;
      }
    } catch (...) {
    }
  }
  if (X509_STORE_CTX_get_error(store) == X509_V_OK)
    X509_STORE_CTX_set_error(store, X509_V_ERR_CERT_REJECTED);
  return 0;
}

// The host and port that the connection being set up serves: the handle's
// URL, which libcurl moves to a redirect's target before connecting there.
bool ReachedHost(CURL* curl, std::string& host, unsigned& port) {
  char* url = nullptr;
  if (curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &url) != CURLE_OK || !url) return false;
  UrlHandle parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url, 0) != CURLUE_OK) return false;
  char* hostPart = nullptr;
  char* portPart = nullptr;
  curl_url_get(parsed.get(), CURLUPART_HOST, &hostPart, 0);
  curl_url_get(parsed.get(), CURLUPART_PORT, &portPart, CURLU_DEFAULT_PORT);
  const CurlString hostText(hostPart), portText(portPart);
  if (!hostPart || !portPart) return false;
  std::string name = hostPart;
  if (name.size() > 2 && name.front() == '[') name = name.substr(1, name.size() - 2);
  host = std::move(name);
  port = static_cast<unsigned>(std::strtoul(portPart, nullptr, 10));
  return true;
}

// The TlsCheck of the connection whose context this is.
int CheckIndex() {
  static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

// Called when the server asks for a client certificate and the context has
// none: noted, and the handshake goes on without one.
int NoteCertificateRequest(SSL* ssl, X509**, EVP_PKEY**) {
  if (auto* check =
          static_cast<TlsCheck*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), CheckIndex()))) {
    check->clientCertificateAsked = true;
    try {
      NoteCertificateWanted(check->host, check->port);
    } catch (...) {
      // Memory: the next connection may resume and not be asked.
    }
  }
  return 0;
}

std::string NameText(X509_NAME* name) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
  if (!bio || !name) return {};
  X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_ONELINE & ~ASN1_STRFLGS_ESC_MSB);
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  return size > 0 ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

std::string TimeText(const ASN1_TIME* time) {
  std::tm tm{};
  if (!time || ASN1_TIME_to_tm(time, &tm) != 1) return {};
  char text[32];
  if (std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &tm) == 0) return {};
  return text;
}

} // namespace

DWORD TlsCheck::ErrorCode() const {
  if (problems & QXCertOtherProblem) return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
  if (problems & QXCertUnknownIssuer) return ERROR_INTERNET_INVALID_CA;
  if (problems & QXCertDateInvalid) return ERROR_INTERNET_SEC_CERT_DATE_INVALID;
  if (problems & QXCertNameMismatch) return ERROR_INTERNET_SEC_CERT_CN_INVALID;
  return ERROR_SUCCESS;
}

// The identity chosen for the host, else the one the host set for it ahead
// of time when it opens without a passphrase (one that needs one is offered
// in the prompt). A setting's file is loaded once, like an entry's, and kept
// by file, not for the host: a changed setting holds from the next request.
std::shared_ptr<const ClientIdentity> ClientIdentityFor(const std::string& host, unsigned port) {
  if (auto chosen = ChosenIdentity(host, port)) return chosen;
  const auto configured = ConfiguredClientCertificate(host, port);
  if (!configured) return nullptr;
  ClientCertificateFailure failure;
  return EntryIdentity(configured->certificateFile, failure);
}

bool TlsCheck::EntryCertificateApplies() const noexcept {
  return !entryCertificate.file.empty() && entryCertificate.port == port &&
         strcasecmp(entryCertificate.host.c_str(), host.c_str()) == 0;
}

std::shared_ptr<const ClientIdentity> ClientIdentityFor(const TlsCheck& check) {
  if (!check.EntryCertificateApplies()) return ClientIdentityFor(check.host, check.port);
  ClientCertificateFailure failure;
  return EntryIdentity(check.entryCertificate.file, failure);
}

bool TlsCheck::Acceptable() const {
  return problems != 0 && !(problems & QXCertOtherProblem);
}

CURLcode PrepareSslContext(CURL* curl, void* sslContext, void* arg) {
  auto* ctx = static_cast<SSL_CTX*>(sslContext);
  auto* check = static_cast<TlsCheck*>(arg);
  // No exception may unwind through libcurl.
  try {
    if (!ReachedHost(curl, check->host, check->port)) return CURLE_SSL_CONNECT_ERROR;
    check->clientIdentity = ClientIdentityFor(*check);
  } catch (...) {
    return CURLE_OUT_OF_MEMORY;
  }
  // The peer is verified against the process's trust store, loaded once
  // (libcurl's bundle and OpenSSL's default locations, which honour
  // SSL_CERT_FILE and SSL_CERT_DIR), with the authorities the host adds to
  // it. libcurl fills the context's own store after this call; that one no
  // longer verifies anything.
  const TrustStore trust = CurrentTrustStore();
  if (!trust.store || !InstallVerifyStore(ctx, trust.store.get())) return CURLE_SSL_CACERT_BADFILE;
  if (check->clientIdentity) {
    if (!check->clientIdentity->Install(ctx)) return CURLE_SSL_CERTPROBLEM;
  } else {
    SSL_CTX_set_ex_data(ctx, CheckIndex(), check);
    SSL_CTX_set_client_cert_cb(ctx, NoteCertificateRequest);
  }
  // The name is checked inside the chain verification, so that a mismatch
  // the user accepted for exactly this certificate can pass while every
  // other check stays on.
  X509_VERIFY_PARAM* param = SSL_CTX_get0_param(ctx);
  X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  if (IsIpAddress(check->host)) {
    if (X509_VERIFY_PARAM_set1_ip_asc(param, check->host.c_str()) != 1)
      return CURLE_SSL_CONNECT_ERROR;
  } else if (X509_VERIFY_PARAM_set1_host(param, check->host.c_str(), check->host.size()) != 1) {
    return CURLE_SSL_CONNECT_ERROR;
  }
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  SSL_CTX_set_cert_verify_callback(ctx, VerifyServerCertificate, check);
  // The check belongs to the request that opens the connection; no later
  // handshake may run on a kept connection.
  SSL_CTX_set_options(ctx, SSL_OP_NO_RENEGOTIATION);
  return CURLE_OK;
}

CertificateText DescribeCertificate(X509* certificate) {
  CertificateText text;
  if (!certificate) return text;
  text.subject = NameText(X509_get_subject_name(certificate));
  text.issuer = NameText(X509_get_issuer_name(certificate));
  text.validFrom = TimeText(X509_get0_notBefore(certificate));
  text.validTo = TimeText(X509_get0_notAfter(certificate));
  unsigned int length = 0;
  X509_digest(certificate, EVP_sha256(), text.fingerprint.data(), &length);
  static const char digits[] = "0123456789ABCDEF";
  for (std::size_t i = 0; i < text.fingerprint.size(); ++i) {
    if (i) text.sha256 += ':';
    text.sha256 += digits[text.fingerprint[i] >> 4];
    text.sha256 += digits[text.fingerprint[i] & 0xF];
  }
  return text;
}

} // namespace qx::inet
