/*
 * Answers the library's prompts through one handler, AnswerPrompt, which a Prompts object installs
 * for its lifetime and which dispatches by kind. PromptState holds the login and the client
 * certificate taken from the options. A server's first credentials question takes the given login
 * once; later questions and proxy questions go to the terminal, and refusals are counted through
 * the prompt's attempt. Without a terminal, Unanswerable records why in Unanswered(), which
 * outlives the handler so that Failed can print it afterwards.
 */
#include "Prompts.h"

#include "Terminal.h"
#include "Visible.h"

#include <quorvex/platform/PromptHandler.h>

#include <cstdio>
#include <cstring>

namespace qxws {
namespace {

// Fails unless the answer and its terminating zero fit: with size 8, an answer of 7 bytes fits and
// one of 8 does not, and the caller then cancels.
bool CopyAnswer(std::string_view answer, char* buffer, std::size_t size) {
  if (answer.size() >= size) return false;
  std::memcpy(buffer, answer.data(), answer.size());
  buffer[answer.size()] = '\0';
  return true;
}

// A server's first question is its challenge; each later one within the
// exchange (the prompt's attempt) means the last answer was refused.
constexpr unsigned kRefusalsBeforeGivingUp = 3;

struct PromptState {
  std::optional<std::string> user;
  std::optional<Secret> password;
  // Set on first use, so the given login answers only one question; after a refusal the terminal
  // is asked.
  bool givenUsed = false;
  std::optional<ClientCertificateAnswer> certificate;
};

PromptState& State() {
  static PromptState state;
  return state;
}

// The last login that was asked for and not given, told after the failure;
// kept when the handler goes.
std::string& Unanswered() {
  static std::string text;
  return text;
}

std::string Asker(const QXCredentialPrompt& c) {
  return std::string(c.isProxy ? "proxy " : "server ") + VisibleLine(c.server) + ":" +
         std::to_string(c.port);
}

// Notes why no answer could be given, and cancels.
int Unanswerable(const QXCredentialPrompt& c, const std::string& why) {
  // The scheme and realm come from the server and pass through VisibleLine before they are kept.
  Unanswered() = "qxws: the " + Asker(c) + " wants a login (" + VisibleLine(c.scheme) +
                 ", realm \"" + VisibleLine(c.realm) + "\"); " + why;
  return QXPromptCancel;
}

// Whether the answer travels encrypted, so that nobody types a password
// for a plain-HTTP link without knowing it.
void TellLink(const QXCredentialPrompt& c) {
  std::fputs(c.isEncrypted ? "The answer goes over an encrypted link.\n"
                           : "The answer goes unencrypted, over plain HTTP.\n",
             stderr);
}

int AnswerCredentials(QXCredentialPrompt& c) {
  PromptState& state = State();
  // Attempt 1 is the challenge, so attempt 4 means three refusals and the handler gives up.
  const unsigned refusals = c.attempt > 1 ? c.attempt - 1 : 0;
  if (refusals >= kRefusalsBeforeGivingUp) {
    std::fprintf(stderr, "qxws: the %s refused all %u answers; giving up.\n", Asker(c).c_str(),
                 kRefusalsBeforeGivingUp);
    return QXPromptCancel;
  }
  if (refusals > 0) {
    // Without a terminal, no other answer can be given after a refusal.
    if (!CanAsk())
      return Unanswerable(c, "it refused the one given, and without a terminal nobody can give "
                             "another");
    std::fprintf(stderr, "The %s refused that answer; asking again (try %u of %u).\n",
                 Asker(c).c_str(), c.attempt, kRefusalsBeforeGivingUp);
  }
  // A proxy never receives the given login; the password is asked for only when none was given.
  if (!c.isProxy && state.user && !state.givenUsed) {
    state.givenUsed = true;
    std::optional<Secret> asked;
    if (!state.password && CanAsk()) {
      TellLink(c);
      asked = AskHidden("Password for " + *state.user + " at " + VisibleLine(c.server) + ":" +
                        std::to_string(c.port) + ": ");
    }
    const Secret* password = state.password ? &*state.password : asked ? &*asked : nullptr;
    if (!password && !CanAsk())
      return Unanswerable(c, "the password of " + *state.user +
                                 " is needed: give --password-file FILE, or run qxws on a "
                                 "terminal to be asked");
    // Reached when a terminal exists but the hidden question returned nothing.
    if (!password) return QXPromptCancel;
    return CopyAnswer(*state.user, c.userName, c.userNameSize) &&
                   CopyAnswer(password->view(), c.password, c.passwordSize)
               ? QXPromptAccept
               : QXPromptCancel;
  }
  if (!CanAsk())
    return Unanswerable(c, c.isProxy ? "without a terminal nobody can give one: run qxws on a "
                                       "terminal to be asked"
                                     : "give --user NAME with --password-file FILE, or run qxws "
                                       "on a terminal to be asked");
  std::fprintf(stderr, "The %s asks for a user name and password (%s, realm \"%s\").\n",
               Asker(c).c_str(), VisibleLine(c.scheme).c_str(), VisibleLine(c.realm).c_str());
  TellLink(c);
  const auto user = Ask("User name (empty to cancel): ");
  if (!user || user->empty()) return QXPromptCancel;
  const auto password = AskHidden("Password: ");
  if (!password) return QXPromptCancel;
  return CopyAnswer(*user, c.userName, c.userNameSize) &&
                 CopyAnswer(password->view(), c.password, c.passwordSize)
             ? QXPromptAccept
             : QXPromptCancel;
}

// Joins the words of each known problem bit with "; "; a value with none of these bits is just
// "not trusted".
std::string Problems(unsigned int bits) {
  std::string text;
  const struct {
    unsigned int bit;
    const char* words;
  } names[] = {{QXCertUnknownIssuer, "issued by an authority that is not trusted"},
               {QXCertDateInvalid, "expired or not yet valid"},
               {QXCertNameMismatch, "issued for another name"},
               {QXCertOtherProblem, "failed another check"}};
  for (const auto& n : names)
    if (bits & n.bit) text += std::string(text.empty() ? "" : "; ") + n.words;
  return text.empty() ? "not trusted" : text;
}

int AnswerCertificate(const QXCertificatePrompt& c) {
  // Without a terminal the certificate is refused, and unlike a login no note is kept.
  if (!CanAsk()) return QXPromptCancel;
  std::fprintf(stderr,
               "The certificate of %s:%u cannot be trusted: %s.\n"
               "  subject:     %s\n"
               "  issuer:      %s\n"
               "  valid:       %s to %s\n"
               "  SHA-256:     %s\n",
               VisibleLine(c.server).c_str(), c.port, Problems(c.problems).c_str(),
               VisibleLine(c.subject).c_str(), VisibleLine(c.issuer).c_str(),
               VisibleLine(c.validFrom).c_str(), VisibleLine(c.validTo).c_str(),
               VisibleLine(c.sha256Fingerprint).c_str());
  const auto answer = Ask("Trust this certificate for this run? [y/N] ");
  // Only "y", "Y" and "yes" accept; anything else, including no answer, cancels.
  return answer && (*answer == "y" || *answer == "Y" || *answer == "yes") ? QXPromptAccept
                                                                          : QXPromptCancel;
}

// The passphrase of a client certificate file: the one given, else asked on
// a terminal (Enter for a file without one).
std::optional<Secret> PassphraseOf(const std::string& file, std::optional<Secret>& given) {
  // Builds a new Secret from the given one, so the stored passphrase remains for later questions.
  if (given) return Secret(given->view());
  // Without a terminal an empty passphrase is tried, which suits a file that has none; nullopt
  // comes only from a failed question.
  if (!CanAsk()) return Secret();
  return AskHidden("Passphrase of " + VisibleLine(file) + " (Enter if it has none): ");
}

int AnswerClientCertificate(QXClientCertificatePrompt& c) {
  PromptState& state = State();
  const std::string asker = "server " + VisibleLine(c.server) + ":" + std::to_string(c.port);
  std::string certificate, key;
  // Certificate files from the options answer every such question, not just the first one.
  if (state.certificate) {
    certificate = state.certificate->certificateFile;
    key = state.certificate->keyFile;
  } else {
    if (!CanAsk()) {
      Unanswered() = "qxws: the " + asker +
                     " wants a client certificate; give --client-cert FILE (PEM or PKCS#12), "
                     "or run qxws on a terminal to be asked";
      return QXPromptCancel;
    }
    std::fprintf(stderr, "The %s asks for a client certificate.\n", asker.c_str());
    const std::string offered = c.certificateFile ? c.certificateFile : "";
    const auto file = Ask(offered.empty() ? "Certificate file, PEM or PKCS#12 (empty to cancel): "
                                          : "Certificate file [" + VisibleLine(offered) + "]: ");
    if (!file) return QXPromptCancel;
    // An empty answer takes the file that the library offered; with nothing offered, the prompt is
    // cancelled.
    certificate = file->empty() ? offered : *file;
    if (certificate.empty()) return QXPromptCancel;
    const auto keyFile = Ask("Key file (Enter if the key is in the certificate file): ");
    if (!keyFile) return QXPromptCancel;
    key = *keyFile;
  }
  std::optional<Secret> none;
  // Only a passphrase given with the options is reused; otherwise an empty one is passed and
  // PassphraseOf decides.
  const auto passphrase =
      PassphraseOf(certificate, state.certificate ? state.certificate->passphrase : none);
  if (!passphrase) return QXPromptCancel;
  return CopyAnswer(certificate, c.certificateFile, c.certificateFileSize) &&
                 CopyAnswer(key, c.keyFile, c.keyFileSize) &&
                 CopyAnswer(passphrase->view(), c.passphrase, c.passphraseSize)
             ? QXPromptAccept
             : QXPromptCancel;
}

int AnswerPrompt(QXPrompt* prompt, void*) {
  if (prompt->kind == QXPromptCredentials) return AnswerCredentials(prompt->credentials);
  if (prompt->kind == QXPromptCertificate) return AnswerCertificate(prompt->certificate);
  // A client certificate prompt is recognised through the library's accessor rather than a kind
  // check; any other kind is cancelled.
  if (QXClientCertificatePrompt* asked = QXGetClientCertificatePrompt(prompt))
    return AnswerClientCertificate(*asked);
  return QXPromptCancel;
}

} // namespace

Prompts::Prompts(std::optional<std::string> user, std::optional<Secret> password,
                 std::optional<ClientCertificateAnswer> certificate) {
  // Resets every answer and the last unanswered note, so one Prompts object's state never carries
  // into the next.
  State() = PromptState{std::move(user), std::move(password), false, std::move(certificate)};
  Unanswered().clear();
  QXSetPromptHandler(AnswerPrompt, nullptr);
}

Prompts::~Prompts() {
  // The handler is removed before the state is dropped; Unanswered() is left for UnansweredLogin.
  QXSetPromptHandler(nullptr, nullptr);
  State() = PromptState{};
}

std::string UnansweredLogin() {
  return Unanswered();
}

} // namespace qxws
