#pragma once

// Negotiate with the user's Kerberos ticket: libcurl's GSS-API answers a
// server's or a proxy's Negotiate challenge from the credential cache that
// KRB5CCNAME (or the system's default) names, with no user name or password.
// Whether the ticket may be forwarded to them is the host's choice.

#include <curl/curl.h>

#include <string>

namespace qx::inet {

// Whether this libcurl can answer Negotiate from a ticket (GSS-API).
bool TicketLoginAvailable() noexcept;

// What keys the connections a ticket answered on apart from those of any
// password login and of another credential cache.
std::string TicketLoginTag();

// Delegation of the user's credentials to the server: 0 none (the default),
// 1 where the Kerberos policy marks the server as trusted for it.
void SetKerberosDelegation(unsigned level) noexcept;
long KerberosDelegation() noexcept; // the CURLGSSAPI_DELEGATION_ value

} // namespace qx::inet
