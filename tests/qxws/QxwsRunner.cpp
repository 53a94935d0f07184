/*
 * Starts the qxws program as a child process in one of two ways. RunQxws connects its standard
 * streams to files in a temporary directory, waits for the child to end, and returns the exit code
 * with the output and error text. TerminalSession runs it on a pseudo-terminal instead: ReadSome
 * collects output into m_shown, Expect searches that output from m_mark onward, Type writes input,
 * and Finish or the destructor reaps the child. Both paths share the Argv and ExitCode helpers.
 */
#include "QxwsRunner.h"
#include "ServerProcess.h"

#include "TestServers.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qx::test {
namespace {

// The pointers point into the strings of `args`, so `args` must outlive the result and stay
// unchanged until execv runs.
std::vector<char*> Argv(std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (auto& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  return argv;
}

// A child killed by a signal maps to 128 + signal, so SIGKILL (9) gives 137. A failed execv shows
// up as 127.
int ExitCode(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

Outcome RunQxws(const std::vector<std::string>& args, const std::string& input) {
  TempDir dir;
  const std::string in = dir.File("in"), out = dir.File("out"), err = dir.File("err");
  // The input file is written before fork, so the child can always open it; empty input gives an
  // empty file.
  std::ofstream(in, std::ios::binary) << input;
  std::vector<std::string> all = {QXWS_PROGRAM};
  all.insert(all.end(), args.begin(), args.end());
  auto argv = Argv(all);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // The new session has no controlling terminal, so qxws cannot prompt and must take everything
    // from its arguments and files.
    setsid(); // no controlling terminal
    // The opens are in the order 0, 1, 2, so dup2(fds[i], i) places each file on its standard
    // stream.
    const int fds[] = {open(in.c_str(), O_RDONLY), open(out.c_str(), O_WRONLY | O_CREAT, 0600),
                       open(err.c_str(), O_WRONLY | O_CREAT, 0600)};
    for (int i = 0; i < 3; ++i)
      dup2(fds[i], i);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // The output files are read only after waitpid, once the child has finished writing.
  return {ExitCode(status), ReadWholeFile(out), ReadWholeFile(err)};
}

TerminalSession::TerminalSession(const std::vector<std::string>& args) {
  std::vector<std::string> all = {QXWS_PROGRAM};
  all.insert(all.end(), args.begin(), args.end());
  auto argv = Argv(all);
  winsize size{};
  size.ws_row = 40;
  size.ws_col = 120;
  m_pid = forkpty(&m_master, nullptr, nullptr, &size);
  if (m_pid < 0) throw std::runtime_error("forkpty failed");
  if (m_pid == 0) {
    execv(argv[0], argv.data());
    _exit(127);
  }
}

// A child that is still running is killed and reaped, so no process outlives the session.
TerminalSession::~TerminalSession() {
  if (m_pid > 0) {
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }
  if (m_master >= 0) close(m_master);
}

// Returns false on timeout, on a read error, or at end of output. Each call appends at most 4096
// bytes.
bool TerminalSession::ReadSome(std::chrono::milliseconds wait) {
  pollfd p{m_master, POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(wait.count())) <= 0) return false;
  char buffer[4096];
  const ssize_t n = read(m_master, buffer, sizeof buffer);
  if (n <= 0) return false; // EIO once the program has ended
  m_shown.append(buffer, static_cast<std::size_t>(n));
  return true;
}

// Each search starts at m_mark, and a match moves the mark past it. Expecting the same text twice
// therefore needs two occurrences. Each pass reads for up to 100 ms before checking the deadline
// again.
bool TerminalSession::Expect(const std::string& text, std::chrono::seconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    const auto found = m_shown.find(text, m_mark);
    if (found != std::string::npos) {
      m_mark = found + text.size();
      return true;
    }
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (!ReadSome(std::chrono::milliseconds(100))) {
      int status = 0;
      // Once the child has exited, its remaining output is drained and searched one last time.
      // Setting m_pid to -1 stops Finish and the destructor from waiting on it again.
      if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_pid = -1;
        m_exit = ExitCode(status);
        while (ReadSome(std::chrono::milliseconds(50))) {
        }
        return m_shown.find(text, m_mark) != std::string::npos;
      }
    }
  }
}

void TerminalSession::Type(const std::string& text) {
  const ssize_t written = write(m_master, text.data(), text.size());
  (void)written;
}

// Polls every 50 ms. If Expect already reaped the child, the loop is skipped and the saved m_exit
// is returned. On timeout the child is killed and the result is -1.
int TerminalSession::Finish(std::chrono::seconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (m_pid > 0) {
    ReadSome(std::chrono::milliseconds(50));
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
      m_pid = -1;
      m_exit = ExitCode(status);
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
      m_pid = -1;
      return -1;
    }
  }
  while (ReadSome(std::chrono::milliseconds(50))) {
  }
  return m_exit;
}

} // namespace qx::test
