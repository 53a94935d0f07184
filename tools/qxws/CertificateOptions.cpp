/*
 * Declares the four certificate options, each taking a value, and turns a parsed CommandLine into
 * a library default and an optional client-certificate answer. --cacert is applied at once as a
 * host default text. Nothing more is returned unless --client-cert is present, and the key or
 * password-file option without it is a usage error. Every named file is checked or read before the
 * answer is returned.
 */
#include "CertificateOptions.h"

#include "LocalFiles.h"
#include "Terminal.h"

#include <quorvex/frame/HostDefaults.h>
#include <quorvex/utility/Tovek.h>

namespace qxws {

const std::vector<OptionSpec>& CertificateOptions() {
  static const std::vector<OptionSpec> options = {{"--cacert", nullptr, true},
                                                  {"--client-cert", nullptr, true},
                                                  {"--client-key", nullptr, true},
                                                  {"--cert-password-file", nullptr, true}};
  return options;
}

std::optional<ClientCertificateAnswer> ApplyCertificateOptions(const CommandLine& line) {
  if (const auto authorities = line.Value("--cacert")) {
    CheckReadable(*authorities);
    // The host default takes wide text, so the path is converted first.
    QXSetHostDefaultText(L"CACertificates", Tovek::StringToWString(authorities->c_str()).c_str());
  }
  const auto certificate = line.Value("--client-cert");
  if (!certificate) {
    if (line.Has("--client-key")) throw UsageError("--client-key needs --client-cert");
    if (line.Has("--cert-password-file"))
      throw UsageError("--cert-password-file needs --client-cert");
    return std::nullopt;
  }
  ClientCertificateAnswer answer;
  answer.certificateFile = *certificate;
  CheckReadable(answer.certificateFile);
  if (const auto key = line.Value("--client-key")) {
    CheckReadable(*key);
    answer.keyFile = *key;
  }
  if (const auto file = line.Value("--cert-password-file")) {
    // Only the first line of the file becomes the passphrase; a file that cannot be read is a
    // usage error rather than a prompt.
    answer.passphrase = ReadFirstLine(*file);
    if (!answer.passphrase) throw UsageError("cannot read the password file '" + *file + "'");
  }
  return answer;
}

} // namespace qxws
