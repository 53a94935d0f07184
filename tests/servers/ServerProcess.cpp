/*
 * Process and file helpers shared by the fixtures. SpawnProcess starts a child with its output in
 * a file, and the waiting loops poll ProcessExited, a port file or AcceptsOnLoopback. StopProcess
 * ends and reaps the child and clears the caller's pid.
 */
#include "ServerProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

// Passed to posix_spawnp, so each child inherits this process's environment as it is at the call.
extern char** environ;

namespace qx::test {

using Clock = std::chrono::steady_clock;

pid_t SpawnProcess(const std::vector<std::string>& args, const std::string& outputFile) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input reads /dev/null. Standard output appends to outputFile, created with mode 0600,
  // and standard error is duplicated onto it, so both land in one file.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                   0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<char*> argv;
  for (const auto& a : args)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(rc));
  return pid;
}

void StopProcess(pid_t& pid) {
  // A pid of 0 or -1 would make kill signal the process group or every process, so cleared pids
  // return here. Setting pid to -1 at the end makes a second call a no-op.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  const auto deadline = Clock::now() + std::chrono::seconds(3);
  int status = 0;
  // Polls every 10 ms; after three seconds without an exit, the child gets SIGKILL and a blocking
  // wait.
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid = -1;
}

bool ProcessExited(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, WNOHANG) == pid;
}

int WaitForPortFile(pid_t& pid, const std::string& portFile, const std::string& outputFile,
                    const std::string& what) {
  const auto deadline = Clock::now() + std::chrono::seconds(15);
  while (!std::filesystem::exists(portFile)) {
    if (ProcessExited(pid)) {
      // ProcessExited has already reaped the child, so the pid is cleared before throwing.
      pid = -1;
      throw std::runtime_error(what + " ended: " + ReadWholeFile(outputFile));
    }
    if (Clock::now() > deadline) {
      StopProcess(pid);
      throw std::runtime_error(what + " did not start");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::stoi(ReadWholeFile(portFile));
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  // A file that cannot be opened yields an empty string, which the log-polling loops read as no
  // lines yet.
  text << in.rdbuf();
  return text.str();
}

bool AcceptsOnLoopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

} // namespace qx::test
