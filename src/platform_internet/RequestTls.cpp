#include "RequestTls.h"

#include "ClientCertificate.h"
#include "CurlOption.h"
#include "Prompts.h"

namespace qx::inet {

std::string CertificateName(const std::string& host) {
  if (host.size() > 2 && host.front() == '[') return host.substr(1, host.size() - 2);
  return host;
}

void ApplyTlsOptions(CURL* easy, TlsCheck& check) {
  // The peer is always verified; the name check runs inside TlsCheck's
  // verification, so libcurl's own stays off.
  SetOption(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  SetOption(easy, CURLOPT_SSL_VERIFYHOST, 0L);
  SetOption(easy, CURLOPT_SSLVERSION, long{CURL_SSLVERSION_TLSv1_2});
  // Verification uses the process's trust store (PrepareSslContext), loaded
  // once; libcurl's own store would verify nothing, so it reads no bundle.
  SetOption(easy, CURLOPT_CAINFO, nullptr);
  SetOption(easy, CURLOPT_CAPATH, nullptr);
  SetOption(easy, CURLOPT_SSL_CTX_FUNCTION, &PrepareSslContext);
  SetOption(easy, CURLOPT_SSL_CTX_DATA, &check);
  SetOption(easy, CURLOPT_FRESH_CONNECT, check.freshConnection ? 1L : 0L);
  check.freshConnection = false;
  // A TLS session resumed from a handshake without the client certificate
  // would go on without it, and one resumed without being asked would hide
  // that the server wants one: such hosts get full handshakes.
  SetOption(easy, CURLOPT_SSL_SESSIONID_CACHE,
            check.EntryCertificateApplies() || ChosenIdentity(check.host, check.port) ||
                    ConfiguredClientCertificate(check.host, check.port) ||
                    CertificateWanted(check.host, check.port)
                ? 0L
                : 1L);
}

DWORD TlsFailureCode(CURLcode result, const TlsCheck& check, DWORD code) {
  if ((result == CURLE_PEER_FAILED_VERIFICATION || result == CURLE_SSL_CONNECT_ERROR) &&
      check.problems && !check.acceptedByUser)
    return check.ErrorCode();
  // A server that wants a client certificate and got none ends the
  // handshake, or the connection right after it.
  if (check.ClientCertificateMissing() &&
      (result == CURLE_SSL_CONNECT_ERROR || result == CURLE_RECV_ERROR ||
       result == CURLE_SEND_ERROR || result == CURLE_GOT_NOTHING ||
       result == CURLE_SSL_CERTPROBLEM))
    return ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED;
  return code;
}

bool RefusedForClientCertificate(long status, const TlsCheck& check) {
  return status == 400 && check.ClientCertificateMissing();
}

DWORD AskAboutCertificate(const TlsCheck& check, AcceptedCertificates& accepted) {
  if (!check.leaf || !check.Acceptable()) return ERROR_CANCELLED;
  const CertificateText text = DescribeCertificate(check.leaf.get());
  QXPrompt prompt{};
  prompt.kind = QXPromptCertificate;
  QXCertificatePrompt& c = prompt.certificate;
  c.server = check.host.c_str();
  c.port = static_cast<unsigned short>(check.port);
  c.error = check.ErrorCode();
  c.problems = check.problems;
  c.subject = text.subject.c_str();
  c.issuer = text.issuer.c_str();
  c.validFrom = text.validFrom.c_str();
  c.validTo = text.validTo.c_str();
  c.sha256Fingerprint = text.sha256.c_str();
  if (AskPromptHandler(prompt) != QXPromptAccept) return ERROR_CANCELLED;
  accepted[{check.host, check.port, text.fingerprint}] |= check.problems;
  return ERROR_SUCCESS;
}

} // namespace qx::inet
