#include "RawServer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace qx::test {
namespace {

using Clock = std::chrono::steady_clock;

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

pid_t SpawnServer(const std::vector<std::string>& args, const std::string& outputFile) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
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
  if (rc != 0) throw std::runtime_error("cannot start python3: " + std::string(std::strerror(rc)));
  return pid;
}

void Stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  const auto deadline = Clock::now() + std::chrono::seconds(3);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

} // namespace

RawServer::RawServer(const std::string& script, const std::vector<std::string>& arguments) {
  std::vector<std::string> command = {
      "python3",     std::string(QX_TEST_SERVERS_DIR) + "/" + script,
      "--port-file", m_dir.File("port"),
      "--log",       m_dir.File("log")};
  command.insert(command.end(), arguments.begin(), arguments.end());
  m_pid = SpawnServer(command, m_dir.File("server.out"));
  const auto deadline = Clock::now() + std::chrono::seconds(15);
  while (!std::filesystem::exists(m_dir.File("port"))) {
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
      m_pid = -1;
      throw std::runtime_error("the raw server ended: " + ReadText(m_dir.File("server.out")));
    }
    if (Clock::now() > deadline) {
      Stop(m_pid);
      throw std::runtime_error("the raw server did not start");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  m_port = std::stoi(ReadText(m_dir.File("port")));
}

RawServer::~RawServer() {
  Stop(m_pid);
}

std::string RawServer::Url(const std::string& mode) const {
  return "http://127.0.0.1:" + std::to_string(m_port) + "/" + mode;
}

std::wstring RawServer::WUrl(const std::string& mode) const {
  return Widen(Url(mode));
}

int RawServer::ConnectionCount() const {
  std::istringstream log(ReadText(m_dir.File("log")));
  int count = 0;
  for (std::string line; std::getline(log, line);)
    if (line.rfind("CONNECTION ", 0) == 0) ++count;
  return count;
}

} // namespace qx::test
