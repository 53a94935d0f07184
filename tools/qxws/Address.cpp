/*
 * Checks the addresses typed on the command line before any request is sent. SchemeOf yields a
 * lower-cased scheme only when the text has "://" after a letter-led run of letters, digits, '+',
 * '-' and '.'. Authority and the host after the last '@' follow from it. IsWebUrl combines these
 * into a yes or no for http and https. CheckAddress runs the same pieces in a fixed order, so that
 * the first failing check chooses the message thrown as UsageError.
 */
#include "Address.h"

#include "CommandLine.h"
#include "Visible.h"

#include <algorithm>
#include <cctype>

namespace qxws {
namespace {

// The cast to unsigned char keeps std::tolower away from negative char values.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The scheme before "://", lower-cased; empty when the text has none.
std::string SchemeOf(const std::string& text) {
  const auto end = text.find("://");
  // Returning empty at 0 makes "://x" count as having no scheme at all.
  if (end == std::string::npos || end == 0) return {};
  const std::string scheme = text.substr(0, end);
  const bool wellFormed = std::isalpha(static_cast<unsigned char>(scheme[0])) != 0 &&
                          std::all_of(scheme.begin(), scheme.end(), [](unsigned char c) {
                            return std::isalnum(c) != 0 || c == '+' || c == '-' || c == '.';
                          });
  return wellFormed ? Lower(scheme) : std::string();
}

// What lies between "://" and the path.
std::string Authority(const std::string& text) {
  const std::string rest = text.substr(text.find("://") + 3);
  return rest.substr(0, rest.find_first_of("/?#"));
}

// Without blanks and control characters.
bool IsPlain(const std::string& text) {
  // Bytes from 0x80 up pass, because the comparison is made on the unsigned value.
  return std::none_of(text.begin(), text.end(),
                      [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F; });
}

} // namespace

bool IsWebUrl(const std::string& text) {
  const std::string scheme = SchemeOf(text);
  if (scheme != "http" && scheme != "https") return false;
  const std::string authority = Authority(text);
  const std::string host = authority.substr(authority.rfind('@') + 1);
  return !host.empty() && host[0] != ':' && IsPlain(text);
}

void CheckAddress(const std::string& url, const std::string& scheme, bool loginAllowed) {
  const bool ftp = scheme == "ftp";
  const std::string given = SchemeOf(url);
  const std::string wrong =
      "'" + VisibleLine(url) + "' is not " + (ftp ? "an ftp:// URL" : "a web address");
  const std::string expected = ftp ? "" : ": give an http:// or https:// URL";
  if (given.empty() && IsPlain(url) && !url.empty())
    throw UsageError(wrong + expected + ", such as " + (ftp ? "ftp://" : "http://") + url);
  if (!ftp && !given.empty() && given != "http" && given != "https")
    throw UsageError(wrong + ": qxws speaks http:// and https:// (ftp:// with qxws ftp), not " +
                     VisibleLine(given) + "://");
  // With "http", a URL that is not plain and has no scheme ends here. With "ftp", only "ftp"
  // itself passes.
  if (given != scheme && (ftp || given != "https")) throw UsageError(wrong + expected);
  if (!ftp && !IsWebUrl(url)) throw UsageError(wrong + expected);
  const std::string authority = Authority(url);
  const auto at = authority.rfind('@');
  if (at == std::string::npos || loginAllowed) return;
  const std::string login = authority.substr(0, at);
  const std::string user = VisibleLine(login.substr(0, login.find(':')));
  throw UsageError(std::string("the URL holds a login") +
                   (login.find(':') != std::string::npos ? " with a password" : "") +
                   "; qxws takes no password on its command line, where other users of this "
                   "machine can read it: give --user " +
                   (user.empty() ? "NAME" : user) +
                   " and the URL without the login; the password comes from --password-file "
                   "FILE or is asked on a terminal");
}

} // namespace qxws
