#pragma once

// One attempt of a request that carries a server entry's login: the
// credentials, header or query value it adds, and whether the server's
// answer refused the token it carried.

#include "logins/RequestLogin.h"

#include <string>

class CHttpFile;

namespace qx::transport {

class LoginRound {
public:
  // `mayRefuse`: a refused token ends the attempt for a renewal; on the last
  // attempt the answer is handled as any other.
  LoginRound(const qx::logins::ServerLogin& login, bool mayRefuse)
      : m_login(login), m_mayRefuse(mayRefuse) {}

  // Throws qx::logins::LoginRefused.
  void Dress(const qx::logins::TokenOptions& options) {
    qx::logins::Dress(m_login, options, m_dressing);
  }

  const wchar_t* User() const {
    return m_dressing.user.empty() ? nullptr : m_dressing.user.c_str();
  }
  const wchar_t* Password() const {
    return m_dressing.user.empty() ? nullptr : m_dressing.password.c_str();
  }
  std::wstring Path(const std::wstring& objectPath) const;
  // Adds the login's header, replacing one of the caller's of that name.
  void AddHeader(CHttpFile& file) const;
  // True, and the attempt is over, when the answer says the token is no
  // longer good and another attempt may follow.
  bool RefusedBy(CHttpFile& file, unsigned long status);
  bool Refused() const { return m_refused; }
  // A login in a header follows redirects itself: libcurl would carry a
  // header of the caller's own to any host.
  bool FollowsOwnRedirects() const { return !m_dressing.header.empty(); }
  // True, and the attempt is over, for a redirect this round follows itself.
  bool Redirected(CHttpFile& file, unsigned long status);
  const std::wstring& Location() const { return m_location; }
  bool KeepsMethod() const { return m_redirectStatus == 307 || m_redirectStatus == 308; }
  void MarkRefused() { m_refused = true; }
  const std::string& Token() const { return m_dressing.token; }

private:
  const qx::logins::ServerLogin& m_login;
  bool m_mayRefuse;
  bool m_refused = false;
  std::wstring m_location;
  unsigned long m_redirectStatus = 0;
  qx::logins::Dressing m_dressing;
};

} // namespace qx::transport
