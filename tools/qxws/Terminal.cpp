#include "Terminal.h"

#include "Interrupt.h"
#include "Visible.h"

#include <quorvex/platform/ProgressHandler.h>
#include <quorvex/platform/PromptHandler.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>

namespace qxws {
namespace {

// Restores the terminal's echo when it goes out of scope.
class EchoOff {
public:
  EchoOff() {
    if (tcgetattr(STDIN_FILENO, &m_saved) != 0) return;
    termios quiet = m_saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    m_active = tcsetattr(STDIN_FILENO, TCSANOW, &quiet) == 0;
  }
  ~EchoOff() {
    if (!m_active) return;
    tcsetattr(STDIN_FILENO, TCSANOW, &m_saved);
    std::fputs("\n", stderr);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

private:
  termios m_saved{};
  bool m_active = false;
};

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
  bool givenUsed = false;
};

PromptState& State() {
  static PromptState state;
  return state;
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
  const char* asker = c.isProxy ? "proxy" : "server";
  const unsigned refusals = c.attempt > 1 ? c.attempt - 1 : 0;
  if (refusals >= kRefusalsBeforeGivingUp) {
    std::fprintf(stderr, "qxws: the %s %s:%u refused the credentials %u times; giving up.\n", asker,
                 VisibleLine(c.server).c_str(), c.port, kRefusalsBeforeGivingUp);
    return QXPromptCancel;
  }
  if (refusals > 0)
    std::fprintf(stderr, "The %s %s:%u refused the last answer (attempt %u).\n", asker,
                 VisibleLine(c.server).c_str(), c.port, c.attempt);
  if (!c.isProxy && state.user && !state.givenUsed) {
    state.givenUsed = true;
    std::optional<Secret> asked;
    if (!state.password && CanAsk()) {
      TellLink(c);
      asked = AskHidden("Password for " + *state.user + " at " + VisibleLine(c.server) + ":" +
                        std::to_string(c.port) + ": ");
    }
    const Secret* password = state.password ? &*state.password : asked ? &*asked : nullptr;
    if (!password) return QXPromptCancel;
    return CopyAnswer(*state.user, c.userName, c.userNameSize) &&
                   CopyAnswer(password->view(), c.password, c.passwordSize)
               ? QXPromptAccept
               : QXPromptCancel;
  }
  if (!CanAsk()) return QXPromptCancel;
  std::fprintf(stderr, "The %s %s:%u asks for a user name and password (%s, realm \"%s\").\n",
               asker, VisibleLine(c.server).c_str(), c.port, VisibleLine(c.scheme).c_str(),
               VisibleLine(c.realm).c_str());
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
  return answer && (*answer == "y" || *answer == "Y" || *answer == "yes") ? QXPromptAccept
                                                                          : QXPromptCancel;
}

int AnswerPrompt(QXPrompt* prompt, void*) {
  if (prompt->kind == QXPromptCredentials) return AnswerCredentials(prompt->credentials);
  if (prompt->kind == QXPromptCertificate) return AnswerCertificate(prompt->certificate);
  return QXPromptCancel;
}

// --- progress ---------------------------------------------------------------

using Clock = std::chrono::steady_clock;

struct ProgressLine {
  bool drawn = false;
  int direction = 0;
  Clock::time_point start;
  Clock::time_point lastDraw;
  std::size_t width = 0;
};

ProgressLine& Line() {
  static ProgressLine line;
  return line;
}

std::string Size(double bytes) {
  const char* units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  int unit = 0;
  while (bytes >= 1024 && unit < 4) {
    bytes /= 1024;
    ++unit;
  }
  char text[32];
  // NOLINTNEXTLINE(cert-err33-c): below 1024 TiB the text fits; a cut one would still read
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, units[unit]);
  return text;
}

int DrawProgress(const QXProgress* p, void*) {
  if (Interrupted()) return 1;
  // A request without a body waiting for its answer has nothing to show.
  if (p->direction == QXProgressSending && p->bytesTotal == 0) return 0;
  ProgressLine& line = Line();
  const auto now = Clock::now();
  if (p->bytesDone == 0) line.start = now;
  // A post's answer starts a line of its own below the request's.
  if (line.drawn && p->direction != line.direction) {
    std::fputs("\n", stderr);
    line.drawn = false;
    line.width = 0;
  }
  line.direction = p->direction;
  const bool complete = p->bytesTotal >= 0 && p->bytesDone == static_cast<uint64_t>(p->bytesTotal);
  if (line.drawn && !complete && now - line.lastDraw < std::chrono::milliseconds(100)) return 0;
  line.lastDraw = now;
  const double seconds = std::chrono::duration<double>(now - line.start).count();
  std::string text = p->direction == QXProgressSending ? "  sent " : "  received ";
  text += Size(static_cast<double>(p->bytesDone));
  if (p->bytesTotal >= 0) {
    const int percent = p->bytesTotal == 0
                            ? 100
                            : static_cast<int>(100.0 * static_cast<double>(p->bytesDone) /
                                               static_cast<double>(p->bytesTotal));
    text +=
        " of " + Size(static_cast<double>(p->bytesTotal)) + " (" + std::to_string(percent) + "%)";
  }
  if (seconds > 0.05) text += ", " + Size(static_cast<double>(p->bytesDone) / seconds) + "/s";
  if (p->direction == QXProgressWaiting)
    text = "  the server is busy; asking again in " +
           std::to_string((p->bytesTotal - static_cast<int64_t>(p->bytesDone) + 999) / 1000) + " s";
  const std::size_t shown = text.size();
  if (text.size() < line.width) text.append(line.width - text.size(), ' ');
  line.width = shown;
  std::fprintf(stderr, "\r%s", text.c_str());
  std::fflush(stderr);
  line.drawn = true;
  return 0;
}

} // namespace

bool CanAsk() {
  return isatty(STDIN_FILENO) == 1;
}

bool CanShowProgress() {
  return isatty(STDERR_FILENO) == 1;
}

std::optional<std::string> Ask(const std::string& question) {
  std::fputs(question.c_str(), stderr);
  std::fflush(stderr);
  std::string answer;
  if (!std::getline(std::cin, answer)) return std::nullopt;
  if (!answer.empty() && answer.back() == '\r') answer.pop_back();
  return answer;
}

std::optional<Secret> AskHidden(const std::string& question) {
  // Echo goes off before the question shows, so that nothing typed after it
  // can be echoed. The terminal hands over a whole line per read, so
  // standard input's buffer holds nothing of it.
  EchoOff echo;
  std::fputs(question.c_str(), stderr);
  std::fflush(stderr);
  Secret answer;
  bool any = false;
  for (;;) {
    char c = 0;
    const ssize_t got = read(STDIN_FILENO, &c, 1);
    // Ctrl-C gives the question up (echo comes back as it ends).
    if (got < 0 && errno == EINTR && !Interrupted()) continue;
    if (got <= 0) {
      if (!any) return std::nullopt;
      break;
    }
    any = true;
    if (c == '\n') break;
    answer.text().push_back(c);
    Wipe(&c, sizeof c);
  }
  if (!answer.empty() && answer.text().back() == '\r') answer.text().pop_back();
  return answer;
}

std::optional<Secret> ReadAll(int fd) {
  Secret all;
  char block[512];
  for (;;) {
    const ssize_t got = read(fd, block, sizeof block);
    if (got < 0 && errno == EINTR && !Interrupted()) continue;
    if (got < 0) {
      Wipe(block, sizeof block);
      return std::nullopt;
    }
    if (got == 0) break;
    all.text().append(block, static_cast<std::size_t>(got));
  }
  Wipe(block, sizeof block);
  return all;
}

std::optional<Secret> ReadFirstLine(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<Secret> all = ReadAll(fd);
  close(fd);
  if (!all) return std::nullopt;
  Secret line(all->view().substr(0, all->view().find('\n')));
  if (!line.empty() && line.text().back() == '\r') line.text().pop_back();
  return line;
}

void InstallPrompts(std::optional<std::string> user, std::optional<Secret> password) {
  State() = PromptState{std::move(user), std::move(password), false};
  QXSetPromptHandler(AnswerPrompt, nullptr);
}

void RemovePrompts() {
  QXSetPromptHandler(nullptr, nullptr);
  State() = PromptState{};
}

void InstallProgress() {
  Line() = ProgressLine{};
  QXSetProgressCancelHandler(DrawProgress, nullptr);
}

void FinishProgress() {
  QXSetProgressCancelHandler(CancelOnInterrupt, nullptr);
  if (Line().drawn) std::fputs("\n", stderr);
  Line() = ProgressLine{};
}

} // namespace qxws
