#include "FtpServer.h"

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

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path);
}

pid_t SpawnLogged(const std::vector<std::string>& args, const std::string& outputFile) {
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
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(rc));
  return pid;
}

void MakeTree(const std::string& root) {
  for (const char* dir : {"sub", "sub/deeper", "empty", "upload"})
    fs::create_directories(root + "/" + dir);
  WriteText(root + "/readme.txt", "Quorvex FTP test\n");
  WriteText(root + "/name with blanks.txt", "blanks\n");
  WriteText(root + "/sub/inner.txt", "inner\n");
}

} // namespace

const std::vector<std::string>& TestFtpServer::TreeFiles() {
  static const std::vector<std::string> files = {"readme.txt",    "name with blanks.txt", "sub",
                                                 "sub/inner.txt", "sub/deeper",           "empty",
                                                 "upload"};
  return files;
}

TestFtpServer::TestFtpServer(FtpServerOptions options)
    : m_options(std::move(options)), m_root(m_dir.File("root")) {
  MakeTree(m_root);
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
  if (!m_options.user.empty())
    args.insert(args.end(), {"--user", m_options.user, "--password", m_options.password});
  if (m_options.anonymous) args.push_back("--anonymous");
  if (m_options.listDots) args.push_back("--list-dots");
  m_pid = SpawnLogged(args, m_dir.File("server.out"));
  const auto deadline = Clock::now() + std::chrono::seconds(15);
  while (!fs::exists(m_dir.File("port"))) {
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
      m_pid = -1;
      throw std::runtime_error("the FTP server ended: " + ReadText(m_dir.File("server.out")));
    }
    if (Clock::now() > deadline) {
      Stop();
      throw std::runtime_error("the FTP server did not start");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  m_port = std::stoi(ReadText(m_dir.File("port")));
}

TestFtpServer::~TestFtpServer() {
  Stop();
}

void TestFtpServer::Stop() {
  if (m_pid <= 0) return;
  kill(m_pid, SIGTERM);
  const auto deadline = Clock::now() + std::chrono::seconds(3);
  int status = 0;
  while (waitpid(m_pid, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  m_pid = -1;
}

std::vector<std::string> TestFtpServer::LogLines(const std::string& prefix) const {
  std::vector<std::string> lines;
  std::istringstream in(ReadText(m_dir.File("ftp.log")));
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
  std::ofstream(m_dir.File("ftp.log"), std::ios::trunc);
}

} // namespace qx::test
