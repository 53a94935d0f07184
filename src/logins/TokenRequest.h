#pragma once

// One request to a token service: a form POSTed over its own libcurl handle,
// the TLS checks on, no redirect followed, the answer read up to a bound.
// Nothing of it reaches the trace.

#include "logins/ServerLogin.h"

#include <string>

namespace qx::logins {

// Why no answer came; `text` is for a report and holds no secret.
struct ServiceUnreachable {
  std::string text;
};

struct ServiceReply {
  long status = 0;
  std::string body; // wiped by the owner
  std::int64_t sentAtMs = 0;
};

// The form's fields, already escaped and joined ("a=1&b=2"). With
// `basicUser`, the client authenticates with HTTP Basic. Throws
// ServiceUnreachable. The service must speak HTTPS, except on a loopback
// address or when `plainHttpAllowed`.
ServiceReply PostTokenForm(const std::string& tokenUrl, const std::string& form,
                           const std::string* basicUser, const std::string* basicPassword,
                           bool plainHttpAllowed, long timeoutMs);

// A form value escaped for application/x-www-form-urlencoded.
std::string FormEscape(const std::string& text);

} // namespace qx::logins
