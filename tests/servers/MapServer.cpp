#include "MapServer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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
const std::string kServersDir = QX_TEST_SERVERS_DIR;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void Stop(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  const auto deadline = Clock::now() + std::chrono::seconds(3);
  int status = 0;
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

} // namespace

TestMapServer::TestMapServer() {
  if (access(kProgram, X_OK) != 0)
    throw std::runtime_error(std::string(kProgram) + " is missing: install cgi-mapserver");
  // MapServer 8 reads its configuration file, named by MAPSERVER_CONFIG_FILE,
  // before anything else; the map file is named there too.
  const std::string config = m_dir.File("mapserver.conf");
  {
    std::ofstream out(config);
    out << "CONFIG\n  ENV\n    MS_MAPFILE \"" << kServersDir << "/mapserver/qx_towns.map\"\n"
        << "  END\nEND\n";
  }
  const std::string portFile = m_dir.File("port");
  const std::string output = m_dir.File("host.out");
  std::vector<std::string> args = {"/usr/bin/python3",
                                   kServersDir + "/qx_cgi_host.py",
                                   "--cgi",
                                   kProgram,
                                   "--port-file",
                                   portFile,
                                   "--env",
                                   "MAPSERVER_CONFIG_FILE=" + config};
  std::vector<char*> argv;
  for (auto& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                   0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  const int rc = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0)
    throw std::runtime_error(std::string("cannot start the CGI host: ") + std::strerror(rc));
  const auto deadline = Clock::now() + std::chrono::seconds(15);
  while (!std::filesystem::exists(portFile)) {
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
      m_pid = -1;
      throw std::runtime_error("the CGI host ended: " + ReadAll(output));
    }
    if (Clock::now() > deadline) {
      Stop(m_pid);
      throw std::runtime_error("the CGI host did not start");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  m_port = std::stoi(ReadAll(portFile));
}

TestMapServer::~TestMapServer() {
  Stop(m_pid);
}

std::string TestMapServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

std::wstring TestMapServer::WUrl(const std::string& path) const {
  return Widen(Url(path));
}

} // namespace qx::test
