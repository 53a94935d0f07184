/*
 * Runs MapServer's CGI program behind the Python CGI host. The constructor checks that the program
 * is executable, writes a configuration file naming the map file, spawns the host with that file
 * in the CGI's environment, and waits for the host to write its port. The destructor stops the
 * host; Url and WUrl only join that port and a path.
 */
#include "MapServer.h"
#include "ServerProcess.h"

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

} // namespace

TestMapServer::TestMapServer() {
  // Checked before anything is spawned, so a missing package throws with an install hint.
  if (access(kProgram, X_OK) != 0)
    throw std::runtime_error(std::string(kProgram) + " is missing: install cgi-mapserver");
  // MapServer 8 reads its configuration file, named by MAPSERVER_CONFIG_FILE,
  // before anything else; the map file is named there too.
  const std::string config = m_dir.File("mapserver.conf");
  {
    // The stream closes at the end of this block, before the host is spawned, so the file is
    // complete when the CGI reads it.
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
  m_pid = SpawnProcess(args, output);
  m_port = WaitForPortFile(m_pid, portFile, output, "the CGI host");
}

TestMapServer::~TestMapServer() {
  StopProcess(m_pid);
}

std::string TestMapServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

std::wstring TestMapServer::WUrl(const std::string& path) const {
  return Widen(Url(path));
}

} // namespace qx::test
