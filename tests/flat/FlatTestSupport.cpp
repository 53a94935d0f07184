/*
 * Provides the shared fixture and scripted prompt handler for the flat-interface tests. A
 * ScriptedPrompter installs itself as the library's prompt handler when constructed and removes
 * any handler when destroyed; each question uses the next scripted answer. FlatTest starts every
 * test with an empty error list and a new direct session, and Open builds a connection and a
 * request to the suite's server. Each connection is kept in connections until a test clears them
 * or the fixture ends. The report helpers read codes and texts from Reports(), oldest first.
 */
#include "FlatTestSupport.h"

#include "frame/Reports.h"

#include <quorvex/frame/ErrorFrame.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace qx::test {

ScriptedPrompter::ScriptedPrompter(std::vector<PromptAnswer> answers)
    : m_answers(std::move(answers)) {
  QXSetPromptHandler(Answer, this);
}

ScriptedPrompter::~ScriptedPrompter() {
  QXSetPromptHandler(nullptr, nullptr);
}

int ScriptedPrompter::Answer(QXPrompt* prompt, void* self) {
  auto* script = static_cast<ScriptedPrompter*>(self);
  // The count goes up even when the answer is a cancel, so Questions counts every question,
  // including those past the end of the script.
  const std::size_t turn = static_cast<std::size_t>(script->m_questions++);
  // Any non-credential prompt, an exhausted script or an answer with accept false is a cancel.
  if (prompt->kind != QXPromptCredentials || turn >= script->m_answers.size() ||
      !script->m_answers[turn].accept)
    return QXPromptCancel;
  const PromptAnswer& answer = script->m_answers[turn];
  QXCredentialPrompt& c = prompt->credentials;
  // Copies at most size - 1 bytes, so the last byte of each buffer is left as the library supplied
  // it.
  std::strncpy(c.userName, answer.user.c_str(), c.userNameSize - 1);
  std::strncpy(c.password, answer.password.c_str(), c.passwordSize - 1);
  return QXPromptAccept;
}

void FlatTest::SetUp() {
  WebServiceClientFactory::ClearErrors();
  server->ClearLog();
  // The proxy and bypass list are null, so the session goes straight to the server.
  session.reset(QXCreateSessionFull("qx-flat-test", 1, 1, nullptr, nullptr, 0));
  ASSERT_TRUE(session);
}

void FlatTest::TearDown() {
  WebServiceClientFactory::ClearErrors();
}

RequestHandle FlatTest::Open(const std::string& path, int verb) {
  ConnectionHandle connection(
      QXGetHttpConnection(session.get(), "127.0.0.1", static_cast<uint16_t>(server->Port())));
  // Throws instead of using ASSERT, because gtest's ASSERT macros only work in functions that
  // return void.
  if (!connection) throw std::runtime_error("no connection");
  RequestHandle request(QXOpenRequest(connection.get(), verb, path.c_str()));
  if (!request) throw std::runtime_error("no request for " + path);
  // The connection is kept open alongside the request it produced, for the rest of the test or
  // until connections is cleared.
  connections.push_back(std::move(connection));
  return request;
}

std::vector<int> FlatTest::ReportCodes() {
  std::vector<int> codes;
  for (const auto& report : Reports())
    codes.push_back(report.code);
  return codes;
}

std::vector<std::wstring> FlatTest::ReportTexts() {
  std::vector<std::wstring> texts;
  for (const auto& report : Reports())
    texts.push_back(report.text);
  return texts;
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace qx::test
