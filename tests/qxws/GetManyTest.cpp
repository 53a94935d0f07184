// qxws get with many URLs: files named after the URLs' last segments and
// made unique, one summary line, each failure named with its URL, and one
// progress line for the batch on a terminal.

#include "QxwsRunner.h"
#include "TestServers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace qx::test {
namespace {

// Sorted entries of a folder without . and ..; a folder that cannot be opened yields an empty
// list.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Whole file in binary mode; a file that cannot be opened reads as empty, so a missing tile fails
// the comparison instead of throwing.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Counts newline characters, so a last line without one goes uncounted.
std::size_t Lines(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Any path under /tiles/ answers "a tile", except /tiles/missing.png, which is listed first and
// expected to answer 404.
class QxwsGetMany : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    server = std::make_unique<TestHttpServer>();
    Route tile;
    tile.path = "/tiles/";
    tile.prefix = true;
    tile.body = "a tile";
    Route missing;
    missing.path = "/tiles/missing.png";
    missing.status = 404;
    server->SetRoutes({missing, tile});
  }
  static void TearDownTestSuite() { server.reset(); }
  void SetUp() override { server->ClearLog(); }

  static inline std::unique_ptr<TestHttpServer> server;
  TempDir dir;
};

TEST_F(QxwsGetMany, AHundredUrlsFromStandardInputMakeAHundredFiles) {
  // The comment and the blank line must not count: the summary says 100 items, and 100 bodies of 6
  // bytes make its 600 B.
  std::string list = "# the tiles of one pan\n\n";
  for (int i = 0; i < 100; ++i)
    list += server->Url("/tiles/" + std::to_string(i) + ".png") + "\n";
  const Outcome outcome =
      RunQxws({"get", "-i", "-", "--output-dir", dir.Path(), "--max-per-host", "4"}, list);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
  EXPECT_EQ(outcome.err, "");
  // All the run prints to standard output is the one summary line.
  EXPECT_EQ(Lines(outcome.out), 1u) << outcome.out;
  EXPECT_EQ(outcome.out.rfind("qxws: 100 items, 0 failed, 600 B in ", 0), 0u) << outcome.out;
  const auto names = Names(dir.Path());
  ASSERT_EQ(names.size(), 100u);
  for (int i = 0; i < 100; ++i)
    EXPECT_EQ(Read(dir.File(std::to_string(i) + ".png")), "a tile");
}

// The middle URL fails, yet the other two are written; their 2 x 6 bytes are the 12 B of the
// summary, and the failure makes the exit 1.
TEST_F(QxwsGetMany, AFailingUrlIsNamedAndFailsTheRun) {
  const std::string bad = server->Url("/tiles/missing.png");
  const Outcome outcome = RunQxws({"get", server->Url("/tiles/1.png"), bad,
                                   server->Url("/tiles/2.png"), "--output-dir", dir.Path()});
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(outcome.err, "qxws: failed: " + bad +
                             ": An error occurred connecting to the server.  HTTP status code "
                             "is 404.\n");
  EXPECT_EQ(outcome.out.rfind("qxws: 3 items, 1 failed, 12 B in ", 0), 0u) << outcome.out;
  EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"1.png", "2.png"}));
}

// A repeated name gets -2, -3 before its extension or at its end, a query is ignored, a trailing
// slash gives index.html, %20 becomes a blank and an encoded slash an underscore.
TEST_F(QxwsGetMany, CollidingNamesAreMadeUnique) {
  const struct {
    std::string path;
    std::string file;
  } cases[] = {
      {"/tiles/3/5.png", "5.png"},       {"/tiles/4/5.png", "5-2.png"},
      {"/tiles/5/5.png?x=1", "5-3.png"}, {"/tiles/", "index.html"},
      {"/tiles/a%20b", "a b"},           {"/tiles/a%2Fb", "a_b"},
      {"/tiles/README", "README"},       {"/tiles/x/README", "README-2"},
  };
  std::vector<std::string> args = {"get", "--output-dir", dir.Path()};
  for (const auto& c : cases)
    args.push_back(server->Url(c.path));
  const Outcome outcome = RunQxws(args);
  EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(Read(dir.File(c.file)), "a tile");
  }
  // The count shows nothing was written beyond the eight expected files.
  EXPECT_EQ(Names(dir.Path()).size(), std::size(cases));
}

// Each case must exit 2 naming its problem.
TEST_F(QxwsGetMany, UsageIsCheckedBeforeAnythingIsSent) {
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"get", "URL1", "URL2"}, "many URLs need --output-dir DIR"},
      {{"get", "-i", "-", "--output-dir", "DIR", "-o", "x"}, "-o"},
      {{"get", "--output-dir", "DIR"}, "no URL given"},
      // A login that would not go with the items is refused, not dropped.
      {{"get", "URL1", "URL2", "--output-dir", "DIR", "--server-list", "wms:DIR/list.xml", "--user",
        "someone"},
       "--server-list gives the login"},
      {{"get", "URL1", "URL2", "--output-dir", "DIR", "--client-cert", "DIR/c.pem"},
       "--client-cert is for one URL"},
      {{"get", "--max-per-host", "0", "--output-dir", "DIR", "http://127.0.0.1/"},
       "--max-per-host needs a number from 1 to 256"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    for (auto& arg : args) {
      // Words beginning with DIR become paths in this test's folder, so DIR/list.xml is dir.Path()
      // + "/list.xml"; URL1 and URL2 become tile URLs.
      if (arg.rfind("DIR", 0) == 0) arg = dir.Path() + arg.substr(3);
      if (arg.rfind("wms:DIR", 0) == 0) arg = "wms:" + dir.Path() + arg.substr(7);
      if (arg == "URL1" || arg == "URL2") arg = server->Url("/tiles/" + arg);
    }
    // Standard input is empty, so the -i - case has no list to read.
    const Outcome outcome = RunQxws(args, "");
    SCOPED_TRACE(c.error);
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_NE(outcome.err.find(c.error), std::string::npos) << outcome.err;
  }
  // After all six refusals, no request reached the server and the folder is still empty.
  EXPECT_TRUE(server->Requests().empty());
  EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{});
}

TEST_F(QxwsGetMany, ATerminalShowsOneLineForTheBatch) {
  TerminalSession terminal({"get", server->Url("/tiles/1.png"), server->Url("/tiles/2.png"),
                            server->Url("/tiles/3.png"), "--output-dir", dir.Path()});
  // On a terminal a progress line counts the batch's items before the summary.
  EXPECT_TRUE(terminal.Expect("3 of 3 items"));
  EXPECT_TRUE(terminal.Expect("qxws: 3 items, 0 failed"));
  EXPECT_EQ(terminal.Finish(), 0);
}

} // namespace
} // namespace qx::test
