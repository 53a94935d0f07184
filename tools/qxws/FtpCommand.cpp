// qxws ftp ls|get|put|pwd URL: FTP through the flat interface, as a C host
// would use it.

#include "Address.h"
#include "CommandLine.h"
#include "Commands.h"
#include "LocalFiles.h"
#include "Login.h"
#include "Prompts.h"
#include "Reports.h"
#include "Visible.h"

#include <quorvex/flat/QXFlat.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace qxws {
namespace {

// The service code QXParseURL must report for the URL to count as FTP.
constexpr uint32_t kServiceFtp = 1;
constexpr uint32_t kBinary = 2; // FTP_TRANSFER_TYPE_BINARY

// Deleters that close each flat-interface handle with its matching close call. Locals are
// destroyed in reverse order, so the find closes before the connection and the connection before
// the session.
struct SessionCloser {
  void operator()(CInternetSession* s) const { QXCloseSession(s); }
};
struct ConnectionCloser {
  void operator()(CFtpConnection* c) const { QXCloseFtpConnection(c); }
};
struct FindCloser {
  void operator()(CFtpFileFind* f) const { QXCloseFtpFileFind(f); }
};

struct FtpTarget {
  std::string server;
  std::string path; // as in the URL, starting with "/"
  uint16_t port = 21;
};

// CheckAddress checks the text first. QXParseURL then fills the host, path and port into fixed
// buffers, and any service code other than FTP is a usage error. An empty path becomes "/", so
// later code can always read path.back().
FtpTarget ParseFtpUrl(const std::string& url) {
  CheckAddress(url, "ftp");
  uint32_t service = 0;
  std::vector<char> server(1024), object(4096);
  FtpTarget target;
  if (!QXParseURL(url.c_str(), &service, server.data(), static_cast<uint32_t>(server.size()),
                  object.data(), static_cast<uint32_t>(object.size()), &target.port) ||
      service != kServiceFtp)
    throw UsageError("'" + url + "' is not an ftp:// URL");
  target.server = server.data();
  target.path = object.data();
  if (target.path.empty()) target.path = "/";
  return target;
}

// "/a/b.txt" gives "/a"; "/b.txt" and "b" give "/".
std::string Directory(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
}

// "/a/b.txt" gives "b.txt"; "/a/" gives an empty name.
std::string Name(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

int RunFtp(const Words& words) {
  const CommandLine line(
      words,
      {{"--output", "-o", true}, {"--user", "-u", true}, {"--password-file", nullptr, true}});
  const std::string action = line.Required(0, "an action (ls, get, put, pwd)");
  if (action != "ls" && action != "get" && action != "put" && action != "pwd")
    throw UsageError("unknown action '" + action + "'");
  const FtpTarget target = ParseFtpUrl(line.Required(1, "an ftp:// URL"));
  // put takes the local file as its third positional word; the other actions take only the action
  // and the URL.
  line.AtMost(action == "put" ? 3 : 2);
  const std::string local = action == "put" ? line.Required(2, "the local FILE") : "";
  if (line.Has("--output") && action != "get") throw UsageError("-o belongs to get");
  // The person's own files, before the server is asked anything.
  if (action == "put") CheckReadable(local);
  // get writes to --output, or else to the remote file's name in the current folder.
  if (action == "get") CheckWritable(line.Value("--output").value_or(Name(target.path)));

  std::string user;
  Secret password;
  if (const auto u = line.Value("--user")) {
    user = *u;
    // The prompt names the user and the server, with the server passed through VisibleLine.
    password =
        PasswordOf(line, user, "Password for " + user + " at " + VisibleLine(target.server) + ": ");
  } else if (line.Has("--password-file")) {
    throw UsageError("--password-file needs --user");
  } else {
    // Named, so that the URL's port counts: the flat interface takes an
    // empty user name as an anonymous login on the default port.
    user = "anonymous";
    password = Secret("qxws@");
  }

  // Clears older reports so that Failed reports only what this command causes.
  ClearReports();
  const Prompts prompts;
  std::unique_ptr<CInternetSession, SessionCloser> session(QXCreateSession("qxws"));
  if (!session) return Failed("opening a session failed");
  std::unique_ptr<CFtpConnection, ConnectionCloser> connection(QXGetFtpConnection(
      session.get(), target.server.c_str(), user.c_str(), password.c_str(), target.port));
  if (!connection) return Failed("logging in failed");

  const bool isFile = action == "get" || (action == "put" && target.path.back() != '/');
  const std::string directory = isFile ? Directory(target.path) : target.path;
  if (directory != "/" && !QXSetCurrentFtpDirectory(connection.get(), directory.c_str()))
    return Failed("changing the directory failed");

  if (action == "pwd") {
    std::vector<char> buffer(4096);
    uint32_t size = static_cast<uint32_t>(buffer.size());
    // size goes in as the buffer length and is passed by address to the call.
    if (!QXGetCurrentFtpDirectory(connection.get(), buffer.data(), &size))
      return Failed("asking for the directory failed");
    std::printf("%s\n", VisibleLine(buffer.data()).c_str());
    return 0;
  }
  if (action == "ls") {
    std::unique_ptr<CFtpFileFind, FindCloser> find(QXGetFtpFileFind(connection.get()));
    if (!find) return Failed("listing failed");
    ClearReports();
    // When the find fails, only the error code 18 is taken as an empty directory; any other code
    // makes ls fail with 1.
    if (!QXFindFtpFile(find.get(), "*")) {
      // An empty directory lists nothing (ERROR_NO_MORE_FILES); anything
      // else is a failure.
      if (QXGetErrorCode() != 18) return Failed("listing failed");
      // The reports left by that failing find are cleared too, so an empty listing ends with 0 and
      // nothing reported.
      ClearReports();
      return 0;
    }
    // The next-call comes before each entry is read, and the loop stops only after the entry read
    // when the call returns 0, so that entry is still printed.
    for (int more = 1; more;) {
      more = QXFindNextFtpFile(find.get());
      std::vector<char> name(4096);
      QXGetFtpFileName(find.get(), name.data(), static_cast<int>(name.size()));
      // Dot entries are skipped; directories are printed with a trailing '/'.
      if (QXIsFtpDots(find.get())) continue;
      std::printf("%s%s\n", VisibleLine(name.data()).c_str(),
                  QXIsFtpDirectory(find.get()) ? "/" : "");
    }
    return 0;
  }
  if (action == "get") {
    const std::string output = line.Value("--output").value_or(Name(target.path));
    // Only the file part is sent, because the connection already sits in the file's folder.
    if (!QXGetFtpFile(connection.get(), Name(target.path).c_str(), output.c_str(), 0, 0, kBinary))
      return Failed("the download failed");
    return 0;
  }
  const std::string remote = target.path.back() == '/' ? Name(local) : Name(target.path);
  if (!QXPutFtpFile(connection.get(), local.c_str(), remote.c_str(), kBinary))
    return Failed("the upload failed");
  return 0;
}

} // namespace qxws
