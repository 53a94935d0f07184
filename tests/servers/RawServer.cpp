/*
 * Starts a Python script from the test servers folder, running python3 as found through PATH. It
 * passes a port file and a log file in the fixture's folder, plus the caller's arguments, and
 * takes the port the script writes.
 */
#include "RawServer.h"
#include "ServerProcess.h"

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

} // namespace

RawServer::RawServer(const std::string& script, const std::vector<std::string>& arguments) {
  std::vector<std::string> command = {
      "python3",     std::string(QX_TEST_SERVERS_DIR) + "/" + script,
      "--port-file", m_dir.File("port"),
      "--log",       m_dir.File("log")};
  command.insert(command.end(), arguments.begin(), arguments.end());
  m_pid = SpawnProcess(command, m_dir.File("server.out"));
  m_port = WaitForPortFile(m_pid, m_dir.File("port"), m_dir.File("server.out"), "the raw server");
}

RawServer::~RawServer() {
  StopProcess(m_pid);
}

std::string RawServer::Url(const std::string& mode) const {
  return "http://127.0.0.1:" + std::to_string(m_port) + "/" + mode;
}

std::wstring RawServer::WUrl(const std::string& mode) const {
  return Widen(Url(mode));
}

int RawServer::ConnectionCount() const {
  std::istringstream log(ReadWholeFile(m_dir.File("log")));
  int count = 0;
  for (std::string line; std::getline(log, line);)
    if (line.rfind("CONNECTION ", 0) == 0) ++count;
  return count;
}

} // namespace qx::test
