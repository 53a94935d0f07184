#pragma once

// The TLS decisions of one request: how its connections are verified, what a
// failed handshake is reported as, and the question put to the host about a
// certificate that failed verification.

#include "TlsCheck.h"

#include <quorvex/platform/WinTypes.h>

#include <curl/curl.h>

#include <string>

namespace qx::inet {

// The name a certificate must carry for `host` as a request names it (an
// IPv6 literal loses its brackets).
std::string CertificateName(const std::string& host);

// Peer verification on, through `check` (see TlsCheck); TLS 1.2 at least.
void ApplyTlsOptions(CURL* easy, TlsCheck& check);

// The code of a failed transfer whose handshake found certificate problems
// that the user did not accept; `code` otherwise.
DWORD TlsFailureCode(CURLcode result, const TlsCheck& check, DWORD code);

// Asks the host's prompt handler about the certificate of the last handshake,
// naming the host and port that presented it; an accepted one goes into
// `accepted` for that host and port. ERROR_SUCCESS or ERROR_CANCELLED.
DWORD AskAboutCertificate(const TlsCheck& check, AcceptedCertificates& accepted);

} // namespace qx::inet
