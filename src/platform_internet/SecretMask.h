#pragma once

// What the library never shows: the rules that turn secrets in URLs, request
// lines, header blocks, proxy strings and FTP commands into "***". Every place
// that shows such a text to the host or the user (the trace, the progress
// handler's URL, reports, qxws) goes through these functions.
//
// Hidden:
// - the password of a URL's user information, "scheme://user:***@host";
// - the password of a proxy written without a scheme, "user:***@host:port";
// - query and fragment values whose name is a secret one (password, passwd,
//   pwd, token, access_token, apikey, api_key, key, secret, signature, and the
//   names added by the host), compared without regard to case;
// - clientPassword attributes and parameters;
// - the values of Authorization, Proxy-Authorization, Cookie and Set-Cookie,
//   of headers whose names contain key, token, secret, auth, session, cookie,
//   password or passwd (the challenges WWW-Authenticate and
//   Proxy-Authenticate excepted), of the header names added by the host, and
//   the folded continuation lines of each;
// - the argument of the FTP commands PASS and ACCT.

#include <string>
#include <string_view>

namespace qx::inet::secret {

inline constexpr std::string_view kHidden = "***";

// Names the host adds (QXAddSecretQueryName, QXAddSecretHeaderName); false
// for a name that cannot be one.
bool AddQueryName(std::string_view name);
bool AddHeaderName(std::string_view name);

bool IsSecretQueryName(std::string_view name);
bool IsSecretHeaderName(std::string_view name);

// A URL, or any text that may hold URLs and query strings (a request line,
// an FTP reply).
std::string MaskUrl(std::string_view text);
std::wstring MaskUrl(std::wstring_view text);
// A proxy as configured: a URL, or "user:password@host:port" without scheme.
std::string MaskProxy(std::string_view proxy);
// A request or response head: the first line and the header lines.
std::string MaskHeaderLines(std::string_view lines);
// One FTP command line as sent.
std::string MaskFtpCommand(std::string_view line);

} // namespace qx::inet::secret
