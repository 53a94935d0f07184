#pragma once

// The process's cookies, in memory only and only when the host switched
// "KeepCookies" on. libcurl cannot share its cookie engine between threads
// that run at once, so each request gets its own engine, loaded from this
// store before it starts; what the engine holds once the answer's head is in
// (the cookies of redirects on the way included) goes back into the store.
// libcurl applies the domain, path, Secure and expiry rules.

#include <curl/curl.h>

#include <map>
#include <memory>
#include <string>

namespace qx::logins {

class CookieLoan {
public:
  CookieLoan() = default;
  CookieLoan(const CookieLoan&) = delete;
  CookieLoan& operator=(const CookieLoan&) = delete;
  ~CookieLoan();

  // Loads the store into `easy` when cookies are on; true when they are.
  bool Lend(CURL* easy);
  // Takes the engine's cookies back into the store, once per Lend.
  void TakeBack(CURL* easy);
  bool On() const { return m_on; }

private:
  bool m_on = false;
  bool m_taken = false;
  std::map<std::string, std::string> m_lent; // by domain, path and name
};

// Empties the store (tests).
void ForgetAllCookies();

} // namespace qx::logins
