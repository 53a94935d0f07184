// qxws ftp against a real FTP server on loopback.

#include "FtpServer.h"
#include "QxwsRunner.h"
#include "ServerProcess.h"
#include "TestServers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace qx::test {
namespace {

// Splits text into lines without their newlines and sorts them, so a listing compares regardless
// of the server's order; empty text gives an empty vector.
std::vector<std::string> SortedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

class QxwsFtp : public ::testing::Test {
protected:
  // Writes the server's real password and a wrong one into files, for Login and the refused-login
  // case; both members exist before this body runs.
  QxwsFtp() {
    std::ofstream(dir.File("password")) << server.Options().password << "\n";
    std::ofstream(dir.File("wrong")) << "not-it\n";
  }
  // path is appended unchanged, so it must begin with a slash.
  std::string Url(const std::string& path) const {
    return "ftp://127.0.0.1:" + std::to_string(server.Port()) + path;
  }
  // Login options as the server's user, with the password read from the named file in dir, so the
  // password never stands on the command line.
  std::vector<std::string> Login(const std::string& passwordFile = "password") const {
    return {"--user", server.Options().user, "--password-file", dir.File(passwordFile)};
  }

  TestFtpServer server;
  TempDir dir;
};

// Folders are listed with a trailing slash, an empty folder prints nothing, pwd prints the URL's
// path, and standard error must stay empty.
TEST_F(QxwsFtp, ListAndDirectory) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> lines;
  } cases[] = {
      {{"ftp", "ls", Url("/")},
       {"empty/", "name with blanks.txt", "readme.txt", "sub/", "upload/"}},
      {{"ftp", "ls", Url("/sub/")}, {"deeper/", "inner.txt"}},
      {{"ftp", "ls", Url("/empty/")}, {}},
      {{"ftp", "pwd", Url("/sub/deeper")}, {"/sub/deeper"}},
      {{"ftp", "pwd", Url("/")}, {"/"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args[2]);
    const Outcome o = RunQxws(c.args);
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(SortedLines(o.out), c.lines);
    EXPECT_EQ(o.err, "");
  }
}

// A put URL ending in a slash uploads under the local file's name, which is read back straight
// from the server's folder as upload/report.txt.
TEST_F(QxwsFtp, GetAndPut) {
  const std::string got = dir.File("got.txt");
  const Outcome get = RunQxws({"ftp", "get", Url("/readme.txt"), "-o", got});
  EXPECT_EQ(get.exitCode, 0) << get.err;
  EXPECT_EQ(ReadWholeFile(got), "Quorvex FTP test\n");

  const std::string local = dir.File("report.txt");
  std::ofstream(local) << "uploaded by qxws\n";
  std::vector<std::string> put = {"ftp", "put", Url("/upload/"), local};
  const auto login = Login();
  put.insert(put.end(), login.begin(), login.end());
  const Outcome o = RunQxws(put);
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(ReadWholeFile(server.Path("upload/report.txt")), "uploaded by qxws\n");
}

// A server refusal keeps its reply code, such as "550 " for a missing file or folder, and exits 1;
// a malformed command is refused by qxws with exit 2.
TEST_F(QxwsFtp, FailuresInTheLibrarysWords) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string err;
  } cases[] = {
      {{"ftp", "get", Url("/missing.txt"), "-o", dir.File("x")}, 1, "550 "},
      {{"ftp", "ls", Url("/nowhere/")}, 1, "550 "},
      {{"ftp", "ls", Url("/"), "--user", server.Options().user, "--password-file",
        dir.File("wrong")},
       1,
       "The password was not allowed"},
      {{"ftp", "ls", "http://127.0.0.1/"}, 2, "qxws ftp: 'http://127.0.0.1/' is not an ftp:// URL"},
      {{"ftp", "put", Url("/upload/")}, 2, "qxws ftp: missing the local FILE"},
      {{"ftp", "move", Url("/")}, 2, "qxws ftp: unknown action 'move'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args[2]);
    const Outcome o = RunQxws(c.args);
    EXPECT_EQ(o.exitCode, c.exitCode);
    EXPECT_NE(o.err.find(c.err), std::string::npos) << o.err;
  }
}

// The person's own files are checked before the server is asked.
TEST_F(QxwsFtp, LocalFilesAreNamedInTheToolsWords) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"ftp", "get", Url("/readme.txt"), "-o", "/no/such/dir/readme.txt"},
       "qxws: cannot write /no/such/dir/readme.txt: No such file or directory\n"},
      {{"ftp", "put", Url("/upload/"), dir.File("missing.txt")},
       "qxws: cannot read " + dir.File("missing.txt") + ": No such file or directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    std::vector<std::string> args = c.args;
    // Login is appended to every case, so the exact message cannot come from a refused login.
    const auto login = Login();
    args.insert(args.end(), login.begin(), login.end());
    const Outcome o = RunQxws(args);
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_EQ(o.err, c.err);
  }
}

// A file name is the server's text: a name made to retitle the terminal,
// clear it and move the cursor is listed with its control characters shown.
TEST_F(QxwsFtp, HostileFileNamesCannotSteerTheTerminal) {
  // The name is created straight in the server's folder; every control byte must come back as a
  // backslash-x escape with two lowercase hex digits, for instance 0x7f as \x7f.
  const std::string hostile = "\x1b]0;owned\x07\x1b[2J\x1b[1Aevil\x7f.txt";
  const std::string folder = server.Path("hostile");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  std::ofstream(folder + "/" + hostile) << "x";
  const Outcome o = RunQxws({"ftp", "ls", Url("/hostile/")});
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(o.out, "\\x1b]0;owned\\x07\\x1b[2J\\x1b[1Aevil\\x7f.txt\n");
  EXPECT_EQ(o.out.find('\x1b'), std::string::npos);
}

// A C1 control (U+009B, which a terminal may read as ESC [) and a lone 0x9B
// byte outside any character are both shown, not passed on.
TEST_F(QxwsFtp, C1ControlsAndStrayBytesInNamesAreShown) {
  const std::string folder = server.Path("c1");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  // The literal is split because a \x escape takes every following hex digit, and the 2 of "2J"
  // would otherwise join it.
  std::ofstream(folder + "/a\xc2\x9b"
                         "2Jb.txt")
      << "x";
  std::ofstream(folder + "/c\x9b"
                         "2Jd.txt")
      << "x";
  std::ofstream(folder + "/caf\xc3\xa9.txt") << "x";
  const Outcome o = RunQxws({"ftp", "ls", Url("/c1/")});
  EXPECT_EQ(o.exitCode, 0) << o.err;
  // The name without control bytes must come through byte for byte.
  for (const char* shown : {"a\\x9b2Jb.txt\n", "c\\x9b2Jd.txt\n", "caf\xc3\xa9.txt\n"})
    EXPECT_NE(o.out.find(shown), std::string::npos) << o.out;
  // No raw 0x9B may remain, whether it came inside a two-byte character or alone.
  EXPECT_EQ(o.out.find('\x9b'), std::string::npos) << o.out;
}

} // namespace
} // namespace qx::test
