/*
 * Turns a server login into what one request carries and judges the server's answer. Dress fills a
 * Dressing by kind with connection credentials, a header line, or a query name and value, fetching
 * a token for the token-service kinds. JoinQueryValue adds a query value to the path, and
 * StatusRefusesToken reads the status for a refused token.
 */
#include "logins/RequestLogin.h"

#include "common/WipedText.h"
#include "logins/TokenRequest.h"
#include "platform/TextCodec.h"

#include <algorithm>
#include <cwctype>

namespace qx::logins {

Dressing::~Dressing() {
  WipeText(password);
  WipeText(header);
  WipeText(queryValue);
  WipeText(token);
}

void Dress(const ServerLogin& login, const TokenOptions& options, Dressing& dressing) {
  switch (login.Kind()) {
  case LoginKind::Basic:
    dressing.user = qx::platform::FromUtf8(login.User());
    dressing.password = qx::platform::FromUtf8(login.Password());
    return;
  case LoginKind::KeyHeader:
    dressing.header = qx::platform::FromUtf8(login.User() + ": " + login.Password());
    return;
  case LoginKind::KeyQuery:
    // The key goes in unescaped here, because JoinQueryValue escapes both name and value.
    dressing.queryName = login.User();
    dressing.queryValue = login.Password();
    return;
  case LoginKind::Form:
    dressing.token = CurrentToken(login, options);
    dressing.queryName = "token";
    dressing.queryValue = dressing.token;
    return;
  case LoginKind::OAuth2Client:
  case LoginKind::OAuth2Password:
    dressing.token = CurrentToken(login, options);
    dressing.header = qx::platform::FromUtf8("Authorization: Bearer " + dressing.token);
    return;
  }
}

std::wstring JoinQueryValue(const std::wstring& path, const std::string& name,
                            const std::string& value) {
  const std::size_t fragment = path.find(L'#');
  std::wstring head = path.substr(0, fragment);
  const std::wstring tail = fragment == std::wstring::npos ? L"" : path.substr(fragment);
  const std::size_t query = head.find(L'?');
  // For example, "/a" becomes "/a?token=..." and "/a?" takes no "&". "/a?x=1#f" becomes
  // "/a?x=1&token=...#f", and a query ending in "&" gets none added.
  if (query == std::wstring::npos)
    head += L'?';
  else if (query + 1 < head.size() && head.back() != L'&')
    head += L'&';
  std::string escaped = FormEscape(value);
  head += qx::platform::FromUtf8(FormEscape(name) + "=" + escaped);
  WipeText(escaped);
  return head + tail;
}

bool StatusRefusesToken(const ServerLogin& login, unsigned long status,
                        const std::wstring& wwwAuthenticate) {
  // For the form the status alone decides, and the challenge is not read.
  if (login.Kind() == LoginKind::Form) return status == 498 || status == 499;
  if (login.Kind() != LoginKind::OAuth2Client && login.Kind() != LoginKind::OAuth2Password)
    return false;
  if (status != 401) return false;
  std::wstring lower = wwwAuthenticate;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
  // Both words may stand anywhere in the lower-cased challenge, in any order.
  return lower.find(L"bearer") != std::wstring::npos &&
         lower.find(L"invalid_token") != std::wstring::npos;
}

} // namespace qx::logins
