// qxws get's flags for compression, retries and the response cache, and
// qxws cache list|clear, against the scripted server.

#include "QxwsRunner.h"
#include "ServerProcess.h"
#include "TestServers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace qx::test {
namespace {

namespace fs = std::filesystem;

// The word "kept" in this body is what the first test finds in the written file on both rounds,
// including the one answered with 304.
const char kXml[] = "<?xml version=\"1.0\"?><answer>kept</answer>";

// Builds a text/xml route whose body depends only on status: 200 gets kXml, anything else
// "busy\n", so Answer("/busy", 503) is a 503 with that line.
Route Answer(const std::string& path, int status = 200) {
  Route r;
  r.path = path;
  r.status = status;
  r.headers = {{"Content-Type", "text/xml"}};
  r.body = status == 200 ? kXml : "busy\n";
  return r;
}

// One scripted server serves the whole suite, while each test gets a fresh cache home and output
// folder, so no test sees answers kept by another.
class QxwsCache : public ::testing::Test {
protected:
  static void SetUpTestSuite() { server = std::make_unique<TestHttpServer>(); }
  static void TearDownTestSuite() { server.reset(); }
  void SetUp() override { server->ClearLog(); }

  // Header of the latest logged request, or nullopt on an empty log; the tests read an empty
  // result as "not sent".
  static std::optional<std::string> LastHeader(const std::string& name) {
    const auto requests = server->Requests();
    return requests.empty() ? std::nullopt : requests.back().Header(name);
  }

  static inline std::unique_ptr<TestHttpServer> server;
  TempDir home;
  // Members are built in declaration order, so home exists before XDG_CACHE_HOME points at it.
  ScopedEnv cacheHome{"XDG_CACHE_HOME", home.Path()};
  TempDir out;
};

TEST_F(QxwsCache, DocumentsAreKeptListedAndCleared) {
  // Answers 304 only when If-None-Match is "c1", the ETag the 200 route hands out, so round two is
  // expected to revalidate and still write the kept body.
  Route same = Answer("/caps", 304);
  same.headersEqual = {{"If-None-Match", "\"c1\""}};
  Route caps = Answer("/caps");
  caps.headers.push_back({"ETag", "\"c1\""});
  server->SetRoutes({same, caps});
  const std::string url = server->Url("/caps");
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const auto got = RunQxws({"get", url, "--document", "-o", out.File("caps.xml")});
    EXPECT_EQ(0, got.exitCode) << got.err;
    EXPECT_NE(std::string::npos, ReadWholeFile(out.File("caps.xml")).find("kept"));
  }
  EXPECT_EQ("\"c1\"", LastHeader("If-None-Match"));

  auto listed = RunQxws({"cache", "list"});
  EXPECT_EQ(0, listed.exitCode) << listed.err;
  const std::string folder = home.File("quorvex-webserviceutil");
  // find returning 0 means the listing begins with the folder and a count of 1: two fetches of one
  // URL keep one answer.
  EXPECT_EQ(0u, listed.out.find(folder + ": 1 answer\n")) << listed.out;
  EXPECT_NE(std::string::npos, listed.out.find(url)) << listed.out;

  const auto cleared = RunQxws({"cache", "clear"});
  EXPECT_EQ(0, cleared.exitCode) << cleared.err;
  EXPECT_EQ("removed 1 answer from " + folder + "\n", cleared.out);
  listed = RunQxws({"cache", "list"});
  EXPECT_EQ(folder + ": 0 answers\n", listed.out);
}

// A key or token in a kept URL's query is not shown; the rest of it is.
TEST_F(QxwsCache, ListedUrlsHideKeysAndTokens) {
  Route caps = Answer("/caps");
  caps.headers.push_back({"ETag", "\"c1\""});
  server->SetRoutes({caps});
  const std::string url = server->Url("/caps?key=cache-key-1&access_token=cache-token-2&layer=a");
  const auto got = RunQxws({"get", url, "--document", "-o", out.File("caps.xml")});
  ASSERT_EQ(0, got.exitCode) << got.err;
  const auto listed = RunQxws({"cache", "list"});
  EXPECT_EQ(0, listed.exitCode) << listed.err;
  EXPECT_EQ(std::string::npos, listed.out.find("cache-key-1")) << listed.out;
  EXPECT_EQ(std::string::npos, listed.out.find("cache-token-2")) << listed.out;
  // Only the two values become ***; the parameter names, their order and layer=a stay.
  EXPECT_NE(std::string::npos,
            listed.out.find(server->Url("/caps?key=***&access_token=***&layer=a")))
      << listed.out;
}

// Neither round may send If-None-Match although an ETag is offered, and the cache stays empty
// afterwards.
TEST_F(QxwsCache, NoCacheNeitherUsesNorFillsIt) {
  Route caps = Answer("/caps");
  caps.headers.push_back({"ETag", "\"c1\""});
  server->SetRoutes({caps});
  for (int round = 0; round < 2; ++round) {
    const auto got = RunQxws({"get", server->Url("/caps"), "--document", "--no-cache"});
    EXPECT_EQ(0, got.exitCode) << got.err;
    EXPECT_FALSE(LastHeader("If-None-Match"));
  }
  EXPECT_EQ(": 0 answers\n",
            RunQxws({"cache", "list"}).out.substr(home.File("quorvex-webserviceutil").size()));
}

// The 503 with Retry-After 0 serves one request, then the 200 route answers: by default the run
// makes 2 requests and exits 0, while with --retry 0 it makes one request, exits 1 and names the
// status.
TEST_F(QxwsCache, RetryCountsTheSecondChances) {
  const struct {
    const char* name;
    std::vector<std::string> flags;
    int exitCode;
    std::size_t requests;
  } cases[] = {{"default", {}, 0, 2}, {"none", {"--retry", "0"}, 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // SetUp clears the log once per test, so each case clears it and sets the routes again with a
    // fresh one-time 503.
    server->ClearLog();
    Route busy = Answer("/busy", 503);
    busy.headers = {{"Retry-After", "0"}};
    busy.times = 1;
    server->SetRoutes({busy, Answer("/busy")});
    std::vector<std::string> args = {"get", server->Url("/busy")};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    const auto got = RunQxws(args);
    EXPECT_EQ(c.exitCode, got.exitCode) << got.err;
    EXPECT_EQ(c.requests, server->Requests().size());
    if (c.exitCode != 0) {
      EXPECT_NE(std::string::npos, got.err.find("HTTP status code is 503")) << got.err;
    }
  }
}

// --no-compressed must omit Accept-Encoding entirely, not send it empty.
TEST_F(QxwsCache, CompressionIsOfferedUnlessTurnedOff) {
  server->SetRoutes({Answer("/doc")});
  EXPECT_EQ(0, RunQxws({"get", server->Url("/doc")}).exitCode);
  EXPECT_NE(std::string::npos, LastHeader("Accept-Encoding").value_or("").find("gzip"));
  EXPECT_EQ(0, RunQxws({"get", server->Url("/doc"), "--compressed"}).exitCode);
  EXPECT_NE(std::string::npos, LastHeader("Accept-Encoding").value_or("").find("gzip"));
  EXPECT_EQ(0, RunQxws({"get", server->Url("/doc"), "--no-compressed"}).exitCode);
  EXPECT_FALSE(LastHeader("Accept-Encoding"));
}

// Each malformed use exits 2, and the help texts must name the new flags and the cache subcommand.
TEST_F(QxwsCache, FlagsAreCheckedAndDescribed) {
  const auto both = RunQxws({"get", server->Url("/doc"), "--compressed", "--no-compressed"});
  EXPECT_EQ(2, both.exitCode);
  EXPECT_EQ(2, RunQxws({"get", server->Url("/doc"), "--retry", "many"}).exitCode);
  EXPECT_EQ(2, RunQxws({"get", server->Url("/doc"), "--retry", "-1"}).exitCode);
  EXPECT_EQ(2, RunQxws({"cache", "empty"}).exitCode);
  const auto help = RunQxws({"get", "--help"});
  for (const char* flag : {"--compressed", "--no-compressed", "--retry N", "--no-cache"})
    EXPECT_NE(std::string::npos, help.out.find(flag)) << flag;
  EXPECT_NE(std::string::npos, RunQxws({"help"}).out.find("cache list|clear"));
}

} // namespace
} // namespace qx::test
