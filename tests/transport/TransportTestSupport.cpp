#include "TransportTestSupport.h"

#include <quorvex/frame/ErrorFrame.h>
#include <quorvex/utility/Tovek.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

namespace qx::test {

std::vector<Report> Reports() {
  std::vector<Report> reports;
  auto* errors = Tovek::cErrorSystem::Instance();
  for (std::size_t i = 0; errors && i < errors->Count(); ++i)
    reports.push_back({errors->Code(i), errors->Text(i)});
  return reports;
}

void ClearReports() {
  Tovek::ClearErrors();
}

ScriptedUser::ScriptedUser() {
  QXSetPromptHandler(&ScriptedUser::Answer, this);
}
ScriptedUser::~ScriptedUser() {
  QXSetPromptHandler(nullptr, nullptr);
}

int ScriptedUser::Answer(QXPrompt* prompt, void* self) {
  auto& user = *static_cast<ScriptedUser*>(self);
  Question question{prompt->kind, {}, false, 0};
  if (prompt->kind == QXPromptCredentials) {
    auto& asked = prompt->credentials;
    question.scheme = asked.scheme ? asked.scheme : "";
    question.proxy = asked.isProxy != 0;
    user.questions.push_back(question);
    if (!user.giveCredentials) return QXPromptCancel;
    if (user.userName.size() >= asked.userNameSize || user.password.size() >= asked.passwordSize)
      return QXPromptCancel;
    std::memcpy(asked.userName, user.userName.c_str(), user.userName.size() + 1);
    std::memcpy(asked.password, user.password.c_str(), user.password.size() + 1);
    return QXPromptAccept;
  }
  if (QXClientCertificatePrompt* asked = QXGetClientCertificatePrompt(prompt)) {
    user.questions.push_back(question);
    if (user.certificateFile.size() >= asked->certificateFileSize ||
        user.passphrase.size() >= asked->passphraseSize)
      return QXPromptCancel;
    std::memcpy(asked->certificateFile, user.certificateFile.c_str(),
                user.certificateFile.size() + 1);
    std::memcpy(asked->passphrase, user.passphrase.c_str(), user.passphrase.size() + 1);
    return user.certificateFile.empty() ? QXPromptCancel : QXPromptAccept;
  }
  question.error = prompt->certificate.error;
  user.questions.push_back(question);
  return user.trustCertificate ? QXPromptAccept : QXPromptCancel;
}

void UseTestRegistryKey() {
  static std::once_flag once;
  std::call_once(once,
                 [] { SetZelRegKey(HKEY_CURRENT_USER, L"Software\\Quorvex\\TransportTests"); });
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> FilesIn(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    names.push_back(entry.path().filename().string());
  return names;
}

} // namespace qx::test
