#pragma once

// Addresses as the person typed them, checked before anything is sent: the
// scheme, the host, and no login inside the URL.

#include <string>

namespace qxws {

// An http:// or https:// URL with a host and without blanks or control
// characters.
bool IsWebUrl(const std::string& text);

// Throws UsageError unless `url` is an address of `scheme` ("http" takes
// https too; "ftp"), naming what is wrong: an address without a scheme is
// shown how a web address starts, another scheme is named with the ones qxws
// speaks, and a user name or password inside the URL is refused (qxws takes
// no password on its command line, where other users of the machine can
// read it; --user and --password-file give a login) unless `loginAllowed`.
void CheckAddress(const std::string& url, const std::string& scheme, bool loginAllowed = false);

} // namespace qxws
