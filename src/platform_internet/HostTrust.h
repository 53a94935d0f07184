#pragma once

// Hands the host's trust settings, as the frame reads them for an exchange,
// to the internet layer: the company's authorities, the client certificates
// set ahead of time and the delegation of Kerberos credentials.
// Process-wide; applies to the connections and requests made next.

#include "ClientCertificate.h"
#include "CompanyTrust.h"
#include "KerberosLogin.h"

#include "frame/HostSettings.h"
#include "platform/TextCodec.h"

namespace qx::inet {

inline void ApplyHostTrust(const qx::settings::TransportSettings& settings) {
  SetCompanyAuthorities(qx::platform::ToUtf8(settings.caCertificates));
  std::vector<std::pair<std::string, ClientCertificateChoice>> certificates;
  for (const auto& [host, file] : settings.clientCertificates)
    certificates.emplace_back(qx::platform::ToUtf8(host),
                              ClientCertificateChoice{qx::platform::ToUtf8(file), {}});
  SetConfiguredClientCertificates(std::move(certificates));
  SetKerberosDelegation(settings.kerberosDelegation);
}

} // namespace qx::inet
