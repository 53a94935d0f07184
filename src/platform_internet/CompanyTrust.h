#pragma once

// Certificate authorities that the host trusts beside the system's store
// (its company's own): read once from a PEM file or a folder of PEM files,
// and added to the trust store of every TLS connection. Verification stays
// as strict as for the system's authorities.

#include <openssl/ssl.h>

#include <string>

namespace qx::inet {

// Names the file or folder of the extra authorities; empty: none. Read when
// the location changes, so that the same setting costs one read per process.
void SetCompanyAuthorities(const std::string& location);

// Makes `store` (the process's trust store) with the authorities now set
// the store that verifies the peers of `ctx`.
bool InstallVerifyStore(SSL_CTX* ctx, X509_STORE* store);

// The location of the authorities now set, "" for none: connections
// verified with them are kept apart from those verified without.
std::string CompanyAuthoritiesLocation();

} // namespace qx::inet
