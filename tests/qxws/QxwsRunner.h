#pragma once

// Runs the qxws program as a user would: with files or pipes for its
// standard streams (no terminal), or on a pseudo-terminal that a test reads
// and answers.

#include <chrono>
#include <string>
#include <vector>

#include <sys/types.h>

namespace qx::test {

struct Outcome {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs qxws with `args`, `input` as its standard input, and no controlling
// terminal.
Outcome RunQxws(const std::vector<std::string>& args, const std::string& input = {});

// qxws on a pseudo-terminal: its standard input, output and error.
class TerminalSession {
public:
  explicit TerminalSession(const std::vector<std::string>& args);
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Reads until the output since the last Expect holds `text`; false after
  // `wait` or when the program ends first.
  bool Expect(const std::string& text, std::chrono::seconds wait = std::chrono::seconds(20));
  // Types `text`.
  void Type(const std::string& text);
  // Waits for the end; the exit code.
  int Finish(std::chrono::seconds wait = std::chrono::seconds(30));
  // Everything the terminal showed.
  const std::string& Shown() const { return m_shown; }

private:
  bool ReadSome(std::chrono::milliseconds wait);

  int m_master = -1;
  pid_t m_pid = -1;
  int m_exit = -1;
  std::string m_shown;
  std::size_t m_mark = 0;
};

} // namespace qx::test
