#include "Terminal.h"

#include <quorvex/platform/ProgressHandler.h>
#include <quorvex/platform/PromptHandler.h>

#include <termios.h>
#include <unistd.h>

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

bool CopyAnswer(const std::string& answer, char* buffer, std::size_t size) {
  if (answer.size() >= size) return false;
  std::memcpy(buffer, answer.c_str(), answer.size() + 1);
  return true;
}

struct PromptState {
  std::optional<std::string> user;
  std::optional<std::string> password;
  bool givenUsed = false;
};

PromptState& State() {
  static PromptState state;
  return state;
}

int AnswerCredentials(QXCredentialPrompt& c) {
  PromptState& state = State();
  if (!c.isProxy && state.user && !state.givenUsed) {
    state.givenUsed = true;
    std::optional<std::string> password = state.password;
    if (!password && CanAsk())
      password = Ask("Password for " + *state.user + " at " + c.server + ":" +
                         std::to_string(c.port) + ": ",
                     true);
    if (!password) return QXPromptCancel;
    return CopyAnswer(*state.user, c.userName, c.userNameSize) &&
                   CopyAnswer(*password, c.password, c.passwordSize)
               ? QXPromptAccept
               : QXPromptCancel;
  }
  if (!CanAsk()) return QXPromptCancel;
  std::fprintf(stderr, "The %s %s:%u asks for a user name and password (%s, realm \"%s\").\n",
               c.isProxy ? "proxy" : "server", c.server, c.port, c.scheme, c.realm);
  const auto user = Ask("User name (empty to cancel): ", false);
  if (!user || user->empty()) return QXPromptCancel;
  const auto password = Ask("Password: ", true);
  if (!password) return QXPromptCancel;
  return CopyAnswer(*user, c.userName, c.userNameSize) &&
                 CopyAnswer(*password, c.password, c.passwordSize)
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
               c.server, c.port, Problems(c.problems).c_str(), c.subject, c.issuer, c.validFrom,
               c.validTo, c.sha256Fingerprint);
  const auto answer = Ask("Trust this certificate for this run? [y/N] ", false);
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

void DrawProgress(const QXProgress* p, void*) {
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
  if (line.drawn && !complete && now - line.lastDraw < std::chrono::milliseconds(100)) return;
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
  const std::size_t shown = text.size();
  if (text.size() < line.width) text.append(line.width - text.size(), ' ');
  line.width = shown;
  std::fprintf(stderr, "\r%s", text.c_str());
  std::fflush(stderr);
  line.drawn = true;
}

} // namespace

bool CanAsk() {
  return isatty(STDIN_FILENO) == 1;
}

bool CanShowProgress() {
  return isatty(STDERR_FILENO) == 1;
}

std::optional<std::string> Ask(const std::string& question, bool hidden) {
  std::string answer;
  {
    // Echo goes off before the question shows, so that nothing typed after
    // it can be echoed.
    std::optional<EchoOff> echo;
    if (hidden) echo.emplace();
    std::fputs(question.c_str(), stderr);
    std::fflush(stderr);
    if (!std::getline(std::cin, answer)) return std::nullopt;
  }
  if (!answer.empty() && answer.back() == '\r') answer.pop_back();
  return answer;
}

std::optional<std::string> ReadFirstLine(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string line;
  std::getline(in, line);
  if (in.bad()) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

void InstallPrompts(std::optional<std::string> user, std::optional<std::string> password) {
  State() = PromptState{std::move(user), std::move(password), false};
  QXSetPromptHandler(AnswerPrompt, nullptr);
}

void RemovePrompts() {
  QXSetPromptHandler(nullptr, nullptr);
  State() = PromptState{};
}

void InstallProgress() {
  Line() = ProgressLine{};
  QXSetProgressHandler(DrawProgress, nullptr);
}

void FinishProgress() {
  QXSetProgressHandler(nullptr, nullptr);
  if (Line().drawn) std::fputs("\n", stderr);
  Line() = ProgressLine{};
}

} // namespace qxws
