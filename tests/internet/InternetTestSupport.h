#pragma once

// Helpers of the internet layer's tests: a scripted prompt handler and short
// exchanges through the real stack.

#include <quorvex/platform/Internet.h>

#include "servers/TestServers.h"

#include <memory>
#include <string>
#include <vector>

namespace qx::test {

// The proxy variables of the environment cleared for the object's lifetime,
// so that no proxy of the machine's own interferes.
struct NoMachineProxy {
  ScopedEnv http{"http_proxy", std::nullopt};
  ScopedEnv https{"https_proxy", std::nullopt};
  ScopedEnv httpsUpper{"HTTPS_PROXY", std::nullopt};
  ScopedEnv all{"all_proxy", std::nullopt};
  ScopedEnv allUpper{"ALL_PROXY", std::nullopt};
  ScopedEnv no{"no_proxy", std::nullopt};
  ScopedEnv noUpper{"NO_PROXY", std::nullopt};
};

struct SeenPrompt {
  int kind = 0;
  std::string server;
  unsigned port = 0;
  bool isProxy = false;
  std::string scheme, realm;
  bool isEncrypted = false;
  unsigned attempt = 0;
  unsigned error = 0, problems = 0;
  std::string subject, issuer, validFrom, validTo, fingerprint;
  std::string offeredFile; // a client certificate question: the file set ahead of time
};

// Installs a prompt handler for its lifetime that answers with `accept` and,
// for credentials, `user` and `password`, and records every question.
class ScriptedPrompts {
public:
  ScriptedPrompts();
  ~ScriptedPrompts();
  ScriptedPrompts(const ScriptedPrompts&) = delete;
  ScriptedPrompts& operator=(const ScriptedPrompts&) = delete;

  bool accept = true;
  std::string user;
  std::string password;
  // The answer to a client certificate question.
  std::string certificateFile, keyFile, passphrase;
  std::vector<SeenPrompt> seen;
};

using FilePtr = std::unique_ptr<CHttpFile>;
using ConnectionPtr = std::unique_ptr<CHttpConnection>;

struct Exchange {
  ConnectionPtr connection;
  FilePtr file;
};

// Opens a request on `url` (http or https, from the test server).
Exchange Open(CInternetSession& session, const std::string& url, const wchar_t* verb = L"GET",
              DWORD extraFlags = 0);

std::string ReadAll(CHttpFile& file, UINT block = 2048);

// The answer's status code; 0 when there is none yet.
inline DWORD StatusOf(CHttpFile& file) {
  DWORD status = 0;
  file.QueryInfoStatusCode(status);
  return status;
}

// The internet code of the CInternetException that `action` throws; 0 if
// none.
template <class Action> DWORD ThrownCode(Action action) {
  try {
    action();
  } catch (const CInternetException& e) {
    return e.m_dwError;
  }
  return 0;
}

} // namespace qx::test
