// qxws -v shows the network trace; Ctrl-C stops a transfer cleanly.

#include "QxwsRunner.h"
#include "ServerProcess.h"
#include "TestServers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>

namespace qx::test {
namespace {

// Fixture whose HTTP server is shared by every test in the suite, while the `dir` member is a
// fresh TempDir for each test.
class QxwsVerbose : public ::testing::Test {
protected:
  // Runs once before the first test. "/text" serves the 6-byte body behind the "Content-Length: 6"
  // check. "/slow" sends 4000000 bytes in 1000-byte chunks, 100 ms apart: that is 4000 chunks and
  // about 400 s, so the transfer is still running when Ctrl-C arrives.
  static void SetUpTestSuite() {
    server = std::make_unique<TestHttpServer>();
    Route text;
    text.path = "/text";
    text.body = "hello\n";
    Route login;
    login.path = "/login";
    login.body = "welcome\n";
    login.auth = Route::Auth{"Basic", "alice", "s3cret-word"};
    Route slow;
    slow.path = "/slow";
    slow.bodySize = 4000000;
    slow.chunked = true;
    slow.chunkSize = 1000;
    slow.delayBetweenChunksMs = 100;
    Route hostile;
    hostile.path = "/hostile";
    hostile.body = "calm\n";
    hostile.headers = {{"X-Note", "\x1b]0;owned\x07\x1b[2Jhidden"}};
    server->SetRoutes({text, login, slow, hostile});
  }
  // Drops the shared server after the last test.
  static void TearDownTestSuite() { server.reset(); }

  static inline std::unique_ptr<TestHttpServer> server;
  TempDir dir;
};

// Reads the whole file in binary mode, so bytes come back unchanged for the exact comparison with
// "earlier".
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Counts overlapping matches, because the search resumes one past each hit. For example, "aa" in
// "aaa" gives 2.
std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++n;
  return n;
}

TEST_F(QxwsVerbose, ThroughAPipeTheTraceGoesToStandardError) {
  // Output is captured through pipes rather than a terminal, so the trace is expected on err and
  // the body alone on out.
  const Outcome run = RunQxws({"get", server->Url("/text"), "-v"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "hello\n");
  const std::string& err = run.err;
  EXPECT_NE(err.find("* No proxy: connecting directly\n"), std::string::npos) << err;
  // The port is read from the server at run time rather than fixed, so the expected text is built
  // with it.
  EXPECT_NE(err.find("* Connected to 127.0.0.1 port " + std::to_string(server->Port()) + "\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("> GET /text HTTP/1.1\n"), std::string::npos) << err;
  EXPECT_NE(err.find("> Host: 127.0.0.1:" + std::to_string(server->Port()) + "\n"),
            std::string::npos);
  EXPECT_NE(err.find("< HTTP/1."), std::string::npos);
  EXPECT_NE(err.find("< Content-Length: 6\n"), std::string::npos) << err;
  // The 6 here is the length of "hello\n" served by "/text".
  EXPECT_NE(err.find("* 6 bytes of body"), std::string::npos) << err;
  // The request comes before its answer.
  EXPECT_LT(err.find("> GET"), err.find("< HTTP/1."));
}

// What the server sends is shown with its control characters made visible,
// so that a header cannot retitle or clear the terminal.
TEST_F(QxwsVerbose, TheServersControlCharactersAreShownNotObeyed) {
  const Outcome run = RunQxws({"get", server->Url("/hostile"), "-v"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // Neither the ESC nor the BEL byte may appear raw anywhere on standard error.
  EXPECT_EQ(run.err.find('\x1b'), std::string::npos);
  EXPECT_EQ(run.err.find('\x07'), std::string::npos);
  // They are expected instead as literal backslash-x text inside the header line.
  EXPECT_NE(run.err.find("< X-Note: \\x1b]0;owned\\x07\\x1b[2Jhidden\n"), std::string::npos)
      << run.err;
}

TEST_F(QxwsVerbose, TraceTimePutsTheTimeBeforeEachLine) {
  const Outcome run = RunQxws({"get", server->Url("/text"), "--trace-time"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::istringstream lines(run.err);
  // Each whole line must be HH:MM:SS, a dot, six digits, a space, one of '*', '<' or '>', and a
  // space before the text.
  const std::regex timed(R"(^\d\d:\d\d:\d\d\.\d{6} [*<>] .*)");
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count)
    EXPECT_TRUE(std::regex_match(line, timed)) << line;
  // More than five lines are required, so a trace that is empty or nearly empty does not pass the
  // per-line check by default.
  EXPECT_GT(count, 5);
}

TEST_F(QxwsVerbose, WithoutTheOptionNothingIsTraced) {
  const Outcome run = RunQxws({"get", server->Url("/text")});
  EXPECT_EQ(run.exitCode, 0);
  // Without -v or --trace-time, standard error must be exactly empty.
  EXPECT_EQ(run.err, "");
}

TEST_F(QxwsVerbose, OnATerminalTheLoginShowsHiddenCredentials) {
  // The password is not given on the command line, so qxws has to prompt on the terminal.
  // "assword" matches the prompt whatever the case of its first letter.
  TerminalSession t({"get", server->Url("/login"), "-v", "--user", "alice"});
  ASSERT_TRUE(t.Expect("assword")) << t.Shown();
  t.Type("s3cret-word\n");
  EXPECT_EQ(t.Finish(), 0) << t.Shown();
  const std::string& shown = t.Shown();
  // A 401 answer must appear in the trace before the authorized exchange.
  EXPECT_TRUE(std::regex_search(shown, std::regex(R"(< HTTP/1\.[01] 401)"))) << shown;
  // The Authorization value is shown masked rather than omitted.
  EXPECT_NE(shown.find("> Authorization: Basic ***"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("s3cret-word"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("YWxpY2U6czNjcmV0LXdvcmQ"), std::string::npos) << shown;
  EXPECT_NE(shown.find("welcome"), std::string::npos);
}

TEST_F(QxwsVerbose, CtrlCStopsTheTransferAndCleansUp) {
  // The separate TMPDIR lets the emptiness check below see any temporary file the interrupted
  // download leaves.
  TempDir temp;
  ScopedEnv tmpdir("TMPDIR", temp.File(""));
  const std::string out = dir.File("answer.bin");
  { std::ofstream(out) << "earlier"; }
  TerminalSession t({"get", server->Url("/slow"), "-o", out});
  // Waits for progress text, so the interrupt lands mid-transfer.
  ASSERT_TRUE(t.Expect("received")) << t.Shown();
  // Types the Ctrl-C character into the terminal.
  t.Type("\x03");
  // Waits up to 10 s for exit status 130.
  EXPECT_EQ(t.Finish(std::chrono::seconds(10)), 130) << t.Shown();
  EXPECT_EQ(Count(t.Shown(), "qxws: interrupted"), 1u) << t.Shown();
  // Nothing else was said about the stop.
  EXPECT_EQ(t.Shown().find("qxws: the request"), std::string::npos) << t.Shown();
  EXPECT_TRUE(std::filesystem::is_empty(temp.File("")));
  // Never a body cut short where the answer belongs.
  if (std::filesystem::exists(out)) {
    EXPECT_EQ(ReadText(out), "earlier");
  }
}

} // namespace
} // namespace qx::test
