#pragma once

// What the transport tests share: the error list as reports, the prompt
// handler answering as a scripted user, objects released through their
// interface, and small file helpers.

#include "TestServers.h"

#include <quorvex/platform/PromptHandler.h>
#include <quorvex/transport/WebCommunicate.h>
#include <quorvex/transport/WebProxySettings.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qx::test {

struct Report {
  int code;
  std::wstring text;
};
// The reports in the error list, oldest first.
std::vector<Report> Reports();
void ClearReports();

// The prompt handler for the object's lifetime, answering as a user who
// follows the script; by default every question is cancelled.
class ScriptedUser {
public:
  ScriptedUser();
  ~ScriptedUser();
  ScriptedUser(const ScriptedUser&) = delete;
  ScriptedUser& operator=(const ScriptedUser&) = delete;

  bool giveCredentials = false;
  std::string userName;
  std::string password;
  bool trustCertificate = false;
  // The answer to a client certificate question; empty: cancel.
  std::string certificateFile, passphrase;

  struct Question {
    int kind;           // QXPromptKind
    std::string scheme; // credentials: the challenge's scheme
    bool proxy = false; // credentials: asked by a proxy
    unsigned error = 0; // certificate: the internet code
  };
  std::vector<Question> questions;

private:
  static int Answer(QXPrompt* prompt, void* self);
};

struct ReleaseObject {
  template <class T> void operator()(T* object) const {
    if (object) object->Release();
  }
};
using WebCommunicatePtr = std::unique_ptr<WebCommunicate, ReleaseObject>;
using ProxySettingsPtr = std::unique_ptr<WebProxySettings, ReleaseObject>;

// One scripted test server for a whole suite, an empty error list around
// every test, and the scripted user answering the prompts.
class ServerTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { server = std::make_unique<TestHttpServer>(); }
  static void TearDownTestSuite() { server.reset(); }
  void SetUp() override {
    ClearReports();
    server->ClearLog();
  }
  void TearDown() override { ClearReports(); }

  // A WebCommunicate over a session of its own for `path` on the server.
  static WebCommunicatePtr Open(const std::string& path = "/svc", bool report = true) {
    return WebCommunicatePtr(WebCommunicate::Create(server->WUrl(path).c_str(), nullptr, report));
  }

  static inline std::unique_ptr<TestHttpServer> server;
  ScriptedUser user;
};

// Hands the host's registry key of the transport tests,
// HKEY_CURRENT_USER\Software\Quorvex\TransportTests, to the library once per
// process (SetZelRegKey appends to what it was given before).
void UseTestRegistryKey();

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
std::vector<std::string> FilesIn(const std::string& directory);

} // namespace qx::test
