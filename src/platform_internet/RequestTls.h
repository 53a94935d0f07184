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

// Whether a response with `status` is a server's refusal of a request that
// came without the client certificate it asked for (a server that completes
// the handshake and then answers 400).
bool RefusedForClientCertificate(long status, const TlsCheck& check);

// Asks the host's prompt handler which client certificate to show the
// server of the last handshake, and keeps the loaded choice for its host and
// port. ERROR_INTERNET_FORCE_RETRY when one was chosen (the request is sent
// again on a new connection); ERROR_CANCELLED; or, when the files chosen
// cannot be used, ERROR_INVALID_PASSWORD (the passphrase) or
// ERROR_INVALID_DATA with `report` naming the file and the reason.
DWORD AskForClientCertificate(TlsCheck& check, std::string& report);

// Asks the host's prompt handler about the certificate of the last handshake,
// naming the host and port that presented it; an accepted one goes into
// `accepted` for that host and port. ERROR_SUCCESS or ERROR_CANCELLED.
DWORD AskAboutCertificate(const TlsCheck& check, AcceptedCertificates& accepted);

} // namespace qx::inet
