/*
 * Runs the Python FTP script as a child process over a fresh directory tree, and answers questions
 * about what it logged. The constructor builds the tree in the temporary directory, turns the
 * options into command-line arguments, spawns the script and takes the real port from the file the
 * script writes. Every log query re-reads the whole log file, so counts cover everything since
 * start or since the last ClearLog. Stop and the destructor both end the process through
 * StopProcess.
 */
#include "FtpServer.h"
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

extern char** environ;

namespace qx::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kServersDir = QX_TEST_SERVERS_DIR;

// The check after writing catches both a failed open and a failed write.
void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path);
}

// Directories are made before the files written into them; "empty" and "upload" get no files.
void MakeTree(const std::string& root) {
  for (const char* dir : {"sub", "sub/deeper", "empty", "upload"})
    fs::create_directories(root + "/" + dir);
  WriteText(root + "/readme.txt", "Quorvex FTP test\n");
  WriteText(root + "/name with blanks.txt", "blanks\n");
  WriteText(root + "/sub/inner.txt", "inner\n");
}

} // namespace

// Built once, on the first call. Paths are relative to the root, with directories listed too.
const std::vector<std::string>& TestFtpServer::TreeFiles() {
  static const std::vector<std::string> files = {"readme.txt",    "name with blanks.txt", "sub",
                                                 "sub/inner.txt", "sub/deeper",           "empty",
                                                 "upload"};
  return files;
}

TestFtpServer::TestFtpServer(FtpServerOptions options)
    : m_options(std::move(options)), m_root(m_dir.File("root")) {
  MakeTree(m_root);
  // With port 0 the script chooses a port, and m_port comes from the port file, never from
  // m_options.port.
  std::vector<std::string> args = {"/usr/bin/python3",
                                   kServersDir + "/qx_ftp_server.py",
                                   "--root",
                                   m_root,
                                   "--log",
                                   m_dir.File("ftp.log"),
                                   "--port-file",
                                   m_dir.File("port"),
                                   "--port",
                                   std::to_string(m_options.port)};
  // The password is passed only along with a non-empty user.
  if (!m_options.user.empty())
    args.insert(args.end(), {"--user", m_options.user, "--password", m_options.password});
  if (m_options.anonymous) args.push_back("--anonymous");
  if (m_options.listDots) args.push_back("--list-dots");
  if (m_options.throttle > 0)
    args.insert(args.end(), {"--throttle", std::to_string(m_options.throttle)});
  m_pid = SpawnProcess(args, m_dir.File("server.out"));
  m_port = WaitForPortFile(m_pid, m_dir.File("port"), m_dir.File("server.out"), "the FTP server");
}

TestFtpServer::~TestFtpServer() {
  Stop();
}

void TestFtpServer::Stop() {
  StopProcess(m_pid);
}

std::vector<std::string> TestFtpServer::LogLines(const std::string& prefix) const {
  std::vector<std::string> lines;
  std::istringstream in(ReadWholeFile(m_dir.File("ftp.log")));
  // rfind with position 0 is a starts-with test; the prefix is cut off each kept line.
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0) lines.push_back(line.substr(prefix.size()));
  return lines;
}

int TestFtpServer::Connections() const {
  return static_cast<int>(LogLines("CONNECT ").size());
}

int TestFtpServer::Logins() const {
  return static_cast<int>(LogLines("LOGIN ").size());
}

int TestFtpServer::LoginFailures() const {
  return static_cast<int>(LogLines("LOGINFAIL ").size());
}

std::vector<std::string> TestFtpServer::Commands() const {
  std::vector<std::string> commands;
  for (const auto& line : LogLines("COMMAND ")) {
    // "<n> VERB arg": drop the connection number and a trailing blank.
    std::string command = line.substr(line.find(' ') + 1);
    while (!command.empty() && command.back() == ' ')
      command.pop_back();
    commands.push_back(command);
  }
  return commands;
}

void TestFtpServer::ClearLog() {
  // The temporary stream truncates the log and closes at the end of the statement.
  std::ofstream(m_dir.File("ftp.log"), std::ios::trunc);
}

} // namespace qx::test
