#pragma once

// What the flat interface's tests share: owning wrappers for its handles, a
// session on a scripted test server, and a prompt handler that answers from
// a script.

#include "servers/OwnedHandles.h"
#include "servers/TestServers.h"

#include <quorvex/flat/QXFlat.h>
#include <quorvex/platform/PromptHandler.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qx::test {

// One answer of the scripted user: credentials, or a cancel.
struct PromptAnswer {
  bool accept = false;
  std::string user;
  std::string password;
};

// The prompt handler for its lifetime. Answers questions in turn from
// `answers`; once they run out, it cancels.
class ScriptedPrompter {
public:
  explicit ScriptedPrompter(std::vector<PromptAnswer> answers = {});
  ~ScriptedPrompter();
  ScriptedPrompter(const ScriptedPrompter&) = delete;
  ScriptedPrompter& operator=(const ScriptedPrompter&) = delete;

  int Questions() const noexcept { return m_questions; }

private:
  static int Answer(QXPrompt* prompt, void* self);
  std::vector<PromptAnswer> m_answers;
  int m_questions = 0;
};

// One scripted server for the whole suite; the error list empty before and
// after each test, and a direct session (no proxy from the environment).
class FlatTest : public testing::Test {
protected:
  static void SetUpTestSuite() { server = std::make_unique<TestHttpServer>(); }
  static void TearDownTestSuite() { server.reset(); }
  void SetUp() override;
  void TearDown() override;

  // A request on the server for `path` (with query), not yet sent.
  RequestHandle Open(const std::string& path, int verb = QXVerbGet);

  // The codes of the reports in the error list, oldest first.
  static std::vector<int> ReportCodes();
  // The composed texts of the reports, oldest first.
  static std::vector<std::wstring> ReportTexts();

  static inline std::unique_ptr<TestHttpServer> server;
  SessionHandle session;
  std::vector<ConnectionHandle> connections;
};

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);

} // namespace qx::test
