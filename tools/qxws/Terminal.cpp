#include "Terminal.h"

#include "Interrupt.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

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

} // namespace qxws
