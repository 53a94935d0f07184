#pragma once

// The library's prompt handler as qxws answers it: logins (of a server or a
// proxy), untrusted certificates and a server's question for a client
// certificate are put to the person at the terminal; without one they are
// cancelled, and what was wanted is kept to be told.

#include "CertificateOptions.h"
#include "Secret.h"

#include <optional>
#include <string>

namespace qxws {

// Installed for its lifetime. `user` and `password` answer the first
// credentials question of a server (not of a proxy); later questions, and
// all of them without `user`, are put to the person at the terminal.
// `certificate` answers a server's question for a client certificate;
// without it the question is put to the person at the terminal.
class Prompts {
public:
  explicit Prompts(std::optional<std::string> user = std::nullopt,
                   std::optional<Secret> password = std::nullopt,
                   std::optional<ClientCertificateAnswer> certificate = std::nullopt);
  ~Prompts();
  Prompts(const Prompts&) = delete;
  Prompts& operator=(const Prompts&) = delete;
};

// After a failure: which server or proxy wanted a login that could not be
// given, and which options give one; empty when every question was
// answered or none was asked.
std::string UnansweredLogin();

} // namespace qxws
