#pragma once

// The certificate options of the transfer commands: --cacert trusts an
// authority beside the system's for this run; --client-cert (with
// --client-key and --cert-password-file) answers a server that asks for a
// client certificate.

#include "CommandLine.h"
#include "Secret.h"

#include <optional>
#include <string>
#include <vector>

namespace qxws {

struct ClientCertificateAnswer {
  std::string certificateFile;
  std::string keyFile;              // empty: the key is in certificateFile
  std::optional<Secret> passphrase; // from --cert-password-file; else asked when needed
};

const std::vector<OptionSpec>& CertificateOptions();

// Applies --cacert as the library's default for this run and reads the
// client certificate options. UsageError for a file that cannot be read or
// an option without --client-cert.
std::optional<ClientCertificateAnswer> ApplyCertificateOptions(const CommandLine& line);

} // namespace qxws
