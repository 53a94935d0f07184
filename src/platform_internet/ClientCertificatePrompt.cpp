// The 12044 question: which client certificate to show a server that asked
// for one.

#include "ClientCertificate.h"
#include "Prompts.h"
#include "RequestTls.h"

#include "common/WipedText.h"

#include <quorvex/platform/PromptHandler.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <type_traits>

namespace qx::inet {
namespace {

// What the handler receives: the prompt, with the question behind it that
// QXGetClientCertificatePrompt finds.
struct ClientCertificateQuestion {
  QXPrompt prompt{};
  QXClientCertificatePrompt question{};
};
static_assert(std::is_standard_layout_v<ClientCertificateQuestion>);
static_assert(offsetof(ClientCertificateQuestion, prompt) == 0);

constexpr std::size_t kPathSize = 4096;
constexpr std::size_t kPassphraseSize = 1024;

std::string Terminated(const std::array<char, kPathSize>& text) {
  return std::string(text.data(), strnlen(text.data(), text.size()));
}

} // namespace

DWORD AskForClientCertificate(TlsCheck& check, std::string& report) {
  report.clear();
  std::array<char, kPathSize> certificateFile{}, keyFile{};
  std::array<char, kPassphraseSize> passphrase{};
  const WipeOnExit<char> wipe(passphrase.data(), passphrase.size());
  // The server entry's certificate is asked about only for its passphrase:
  // one that cannot be read is reported as it is.
  const bool forEntry = check.EntryCertificateApplies();
  if (forEntry) {
    ClientCertificateFailure failure{};
    if (EntryIdentity(check.entryCertificate.file, failure)) {
      check.freshConnection = true;
      return ERROR_INTERNET_FORCE_RETRY;
    }
    if (failure.kind != ClientCertificateFailure::Kind::WrongPassphrase) {
      report = std::move(failure.report);
      return ERROR_INVALID_DATA;
    }
    check.entryCertificate.file.copy(certificateFile.data(), certificateFile.size() - 1);
  } else if (const auto configured = ConfiguredClientCertificate(check.host, check.port)) {
    configured->certificateFile.copy(certificateFile.data(), certificateFile.size() - 1);
    configured->keyFile.copy(keyFile.data(), keyFile.size() - 1);
  }
  ClientCertificateQuestion asked;
  asked.prompt.kind = QXPromptClientCertificate;
  QXClientCertificatePrompt& q = asked.question;
  q.server = check.host.c_str();
  q.port = static_cast<unsigned short>(check.port);
  q.certificateFile = certificateFile.data();
  q.certificateFileSize = certificateFile.size();
  q.keyFile = keyFile.data();
  q.keyFileSize = keyFile.size();
  q.passphrase = passphrase.data();
  q.passphraseSize = passphrase.size();
  if (AskPromptHandler(asked.prompt) != QXPromptAccept) return ERROR_CANCELLED;
  // A handler may have written up to the last byte: the texts end there.
  certificateFile.back() = keyFile.back() = passphrase.back() = '\0';
  const ClientCertificateChoice choice{Terminated(certificateFile), Terminated(keyFile)};
  if (choice.certificateFile.empty()) return ERROR_CANCELLED;
  ClientCertificateFailure failure{};
  auto identity = ClientIdentity::Load(
      choice, std::string_view(passphrase.data(), std::strlen(passphrase.data())), failure);
  if (!identity) {
    report = std::move(failure.report);
    return failure.kind == ClientCertificateFailure::Kind::WrongPassphrase ? ERROR_INVALID_PASSWORD
                                                                           : ERROR_INVALID_DATA;
  }
  // The answer stands for the entry's file, or else for the host.
  if (forEntry)
    KeepEntryIdentity(check.entryCertificate.file, std::move(identity));
  else
    KeepIdentity(check.host, check.port, std::move(identity));
  check.freshConnection = true;
  return ERROR_INTERNET_FORCE_RETRY;
}

} // namespace qx::inet

extern "C" QXClientCertificatePrompt* QXGetClientCertificatePrompt(QXPrompt* prompt) {
  if (!prompt || prompt->kind != QXPromptClientCertificate) return nullptr;
  return &reinterpret_cast<qx::inet::ClientCertificateQuestion*>(prompt)->question;
}
