// qxws get and post against real servers on loopback: what reaches standard
// output and files, and each failure in the library's words.

#include "MapServer.h"
#include "PngPixels.h"
#include "QxwsRunner.h"
#include "ServerProcess.h"
#include "TestServers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace qx::test {
namespace {

// The p element is never closed; served as text/html, plain get must print it unchanged, and
// --document must refuse it by its type alone.
const char* const kUnclosedHtml = "<!DOCTYPE html><html><body><p>The gateway is down</body></html>";
// An exception report whose text is padded with a newline and blanks; the report expected below
// trims it to "InvalidParameterValue: bad layer".
const char* const kException =
    "<?xml version='1.0'?><ServiceExceptionReport version='1.3.0' "
    "xmlns='http://www.opengis.net/ogc'><ServiceException code='InvalidParameterValue'>\n"
    "  bad layer\n</ServiceException></ServiceExceptionReport>";
// The same kind of report under a namespace prefix; it must be reported as "OperationNotSupported:
// No such operation".
const char* const kOwsException =
    "<ows:ExceptionReport xmlns:ows='http://www.opengis.net/ows/1.1' version='2.0.0'>"
    "<ows:Exception exceptionCode='OperationNotSupported'><ows:ExceptionText>No such "
    "operation</ows:ExceptionText></ows:Exception></ows:ExceptionReport>";

// Builds a route answering body with one Content-Type header of type and the given status, 200
// unless said.
Route Answer(const std::string& path, const std::string& type, const std::string& body,
             int status = 200) {
  Route r;
  r.path = path;
  r.status = status;
  r.headers = {{"Content-Type", type}};
  r.body = body;
  return r;
}

// All routes are set once for the suite and shared by its tests; SetUp clears only the request
// log, so Requests counts one test's traffic.
class QxwsHttp : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    server = std::make_unique<TestHttpServer>();
    Route login = Answer("/login", "text/plain", "welcome\n");
    // Basic login for alice with password s3cret, the word the "right" password file holds below.
    login.auth = Route::Auth{"Basic", "alice", "s3cret"};
    // The /hostile body is typed text/xml, starts with <html> but never closes it, and carries
    // control bytes for the report test further down.
    server->SetRoutes(
        {Answer("/text", "text/plain", "hello\n"), Answer("/xml", "text/xml", "<r><a>1</a></r>"),
         Answer("/html", "text/html", kUnclosedHtml),
         Answer("/html-as-xml", "text/xml", "<html><body>x</body>"),
         Answer("/words-as-xml", "text/xml", "just words"),
         Answer("/wellformed-html", "text/html", "<html><body><p>Service down</p></body></html>"),
         Answer("/exception", "application/vnd.ogc.se_xml", kException),
         Answer("/ows-exception", "text/xml", kOwsException),
         Answer("/broken", "text/plain", "oops", 500), login,
         Answer("/echo", "text/xml", "<posted/>"),
         Answer("/hostile", "text/xml",
                "<html><body>\x1b]0;owned\x07\x1b[2J\x1b[1Ahidden\rshown\xc2\x9b"
                "31m\r\n"
                "second line\tend</body>")});
  }
  static void TearDownTestSuite() { server.reset(); }
  void SetUp() override { server->ClearLog(); }

  static inline std::unique_ptr<TestHttpServer> server;
  TempDir dir;
};

// Each case fixes standard output and standard error exactly; with --document a text/html type is
// refused by type alone, well-formed HTML is shown by its text, and HTML that is not well formed,
// like /html-as-xml, is shown raw.
TEST_F(QxwsHttp, GetPrintsTheBodyOrTheLibrarysReport) {
  struct Case {
    std::string path;
    std::vector<std::string> options;
    int exitCode;
    std::string out;
    std::string err;
  } cases[] = {
      {"/text", {}, 0, "hello\n", ""},
      {"/html", {}, 0, kUnclosedHtml, ""},
      {"/xml", {"--document"}, 0, "<r><a>1</a></r>", ""},
      {"/html",
       {"--document"},
       1,
       "",
       "The server returned data in text/html format rather than the requested format.\n"},
      {"/html-as-xml",
       {"--document"},
       1,
       "",
       "The server returned HTML data rather than the requested format.\n<html><body>x</body>\n"},
      {"/words-as-xml",
       {"--document"},
       1,
       "",
       "The server returned data which was neither in the requested format nor a recognized "
       "service exception:\njust words\n"},
      {"/wellformed-html",
       {"--document"},
       1,
       "",
       "The server returned HTML data rather than the requested format.\nService down\n"},
      {"/exception",
       {"--document"},
       1,
       "",
       "The server returned a service exception rather than the requested format.\n"
       "InvalidParameterValue: bad layer\n"},
      {"/ows-exception",
       {"--document"},
       1,
       "",
       "The server returned a service exception rather than the requested format.\n"
       "OperationNotSupported: No such operation\n"},
      {"/broken",
       {},
       1,
       "",
       "An error occurred connecting to the server.  HTTP status code is 500 (Internal Server "
       "Error) for " +
           server->Url("/broken") + ".\n"},
      // Without a terminal, the login the server wants is named with the
      // options that give one.
      {"/login",
       {},
       1,
       "",
       "Operation canceled.\nqxws: the server 127.0.0.1:" + std::to_string(server->Port()) +
           " wants a login (Basic, realm \"qx-test\"); give --user NAME with --password-file "
           "FILE, or run qxws on a terminal to be asked\n"},
      {"/login",
       {"--user", "alice"},
       1,
       "",
       "Operation canceled.\nqxws: the server 127.0.0.1:" + std::to_string(server->Port()) +
           " wants a login (Basic, realm \"qx-test\"); the password of alice is needed: give "
           "--password-file FILE, or run qxws on a terminal to be asked\n"},
      {"/login", {"--user", "alice", "--password-file", "right"}, 0, "welcome\n", ""},
      // A refused password from a file is said to be refused; nobody is asked.
      {"/login",
       {"--user", "alice", "--password-file", "wrong"},
       1,
       "",
       "Operation canceled.\nqxws: the server 127.0.0.1:" + std::to_string(server->Port()) +
           " wants a login (Basic, realm \"qx-test\"); it refused the one given, and without a "
           "terminal nobody can give another\n"},
  };
  // The files are written here and the table holds only their short names, which the loop swaps
  // for full paths.
  std::ofstream(dir.File("right")) << "s3cret\n";
  std::ofstream(dir.File("wrong")) << "guess\n";
  // c is a copy, so its options can be rewritten without touching the table.
  for (auto c : cases) {
    // shown keeps the short names, so the trace stays readable.
    std::string shown = c.path;
    for (auto& o : c.options) {
      shown += " " + o;
      if (o == "right" || o == "wrong") o = dir.File(o);
    }
    SCOPED_TRACE(shown);
    std::vector<std::string> args = {"get", server->Url(c.path)};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Outcome o = RunQxws(args);
    EXPECT_EQ(o.exitCode, c.exitCode);
    EXPECT_EQ(o.out, c.out);
    EXPECT_EQ(o.err, c.err);
  }
}

// A server that is not there is told in the library's words; an address
// qxws cannot use is refused before anything is sent (exit 2), saying what
// a usable one looks like, and a password in the URL is never used.
TEST_F(QxwsHttp, UnreachableAndUnusableUrls) {
  // The first case expects the connection to fail, so nothing may be listening on this port.
  const int port = FreePort();
  const std::string where = "127.0.0.1:" + std::to_string(port);
  const std::string nowhere = "http://" + where + "/wms";
  const std::string usage = "\nTry 'qxws get --help'.\n";
  struct Case {
    std::string url;
    int exitCode;
    std::string err;
  } cases[] = {
      {nowhere, 1,
       "The following error was issued while attempting to access the server (" + nowhere +
           "): A connection with the server could not be established\n"},
      {where + "/wms", 2,
       "qxws get: '" + where +
           "/wms' is not a web address: give an http:// or https:// URL, such as http://" + where +
           "/wms" + usage},
      {"gopher://" + where + "/", 2,
       "qxws get: 'gopher://" + where +
           "/' is not a web address: qxws speaks http:// and https:// (ftp:// with qxws ftp), "
           "not gopher://" +
           usage},
      {"http:///wms", 2,
       "qxws get: 'http:///wms' is not a web address: give an http:// or https:// URL" + usage},
      {"http://user:secret@" + where + "/wms", 2,
       "qxws get: the URL holds a login with a password; qxws takes no password on its command "
       "line, where other users of this machine can read it: give --user user and the URL "
       "without the login; the password comes from --password-file FILE or is asked on a "
       "terminal" +
           usage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    // get and post must end with the same exit code for each URL; post's file does not exist, so
    // only get's message is compared exactly.
    for (const char* command : {"get", "post"}) {
      std::vector<std::string> args = {command, c.url};
      if (std::string(command) == "post") args.push_back(dir.File("absent"));
      const Outcome o = RunQxws(args);
      EXPECT_EQ(o.exitCode, c.exitCode) << command;
      EXPECT_EQ(o.out, "");
      if (std::string(command) == "get") {
        EXPECT_EQ(o.err, c.err);
      }
      // For a refused URL neither command may repeat the password held in the login URL.
      if (c.exitCode == 2) {
        EXPECT_EQ(o.err.find("secret"), std::string::npos) << o.err;
      }
    }
  }
}

// -H and --header both add a header and -o sends the body to the file, leaving both streams empty;
// --timeouts and --direct need only be accepted.
TEST_F(QxwsHttp, GetSendsQueryAndHeadersAndWritesTheOutputFile) {
  const std::string out = dir.File("out.txt");
  const Outcome o = RunQxws({"get", server->Url("/text"), "--query", "?a=1&b=2", "-o", out, "-H",
                             "X-Layer: roads", "--header", "X-Other: two words", "--timeouts",
                             "5,5,5", "--direct"});
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(ReadWholeFile(out), "hello\n");
  const auto requests = server->Requests();
  ASSERT_EQ(requests.size(), 1u);
  // target is the path with the query joined to it, the query's leading ? not doubled.
  EXPECT_EQ(requests[0].target, "/text?a=1&b=2");
  EXPECT_EQ(requests[0].Header("X-Layer"), "roads");
  EXPECT_EQ(requests[0].Header("X-Other"), "two words");
}

TEST_F(QxwsHttp, GetGoesThroughTheProxyGiven) {
  TestProxy proxy;
  struct Case {
    std::vector<std::string> options;
    int throughProxy;
  } cases[] = {{{"--proxy", proxy.HostPort()}, 1},
               {{"--proxy", proxy.HostPort(), "--bypass", "127.0.0.1"}, 0},
               {{"--direct"}, 0}};
  int before = 0;
  for (const auto& c : cases) {
    // The last option names each case in the trace.
    SCOPED_TRACE(c.options.back());
    std::vector<std::string> args = {"get", server->Url("/text")};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Outcome o = RunQxws(args);
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(o.out, "hello\n");
    const int now = proxy.RequestsFor("127.0.0.1");
    EXPECT_EQ(now - before, c.throughProxy);
    before = now;
  }
}

// Without --document the file goes out byte for byte; with it the request is sent as a rewritten
// document, gaining an XML declaration and double quotes.
TEST_F(QxwsHttp, PostSendsTheFileOrTheDocument) {
  const std::string request = dir.File("request.xml");
  std::ofstream(request) << "<GetFeature service='WFS'/>\n";
  struct Case {
    std::vector<std::string> options;
    std::string out;
    std::string sentStart;
  } cases[] = {
      {{}, "<posted/>", "<GetFeature service='WFS'/>\n"},
      {{"--document"},
       "<posted/>",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GetFeature service=\"WFS\"/>\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options.empty() ? "file" : "document");
    server->ClearLog();
    std::vector<std::string> args = {"post", server->Url("/echo"), request};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Outcome o = RunQxws(args);
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(o.out, c.out);
    const auto requests = server->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].bodyStart, c.sentStart);
  }
}

// The options a run shares (-v, --retry, --no-cache, the proxy's) may
// stand before the command as well as after it.
TEST_F(QxwsHttp, OptionsWorkBeforeOrAfterTheCommand) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string errStart;
  } cases[] = {
      {{"-v", "get", server->Url("/text")}, 0, "* "},
      {{"get", server->Url("/text"), "-v"}, 0, "* "},
      {{"--retry", "0", "--no-cache", "--direct", "get", server->Url("/text")}, 0, ""},
      {{"--retry=0", "-v", "post", server->Url("/echo"), dir.File("request")}, 0, "* "},
      {{"--bogus", "get", server->Url("/text")},
       2,
       "qxws: unknown option '--bogus' before the command\n"},
      {{"--no-cache", "servers", "wms", dir.File("l.xml"), "list"},
       2,
       "qxws servers: unknown option '--no-cache'"},
      {{"--retry"}, 2, "qxws: option --retry needs a value\n"},
  };
  // Written after the table, which only names the file.
  std::ofstream(dir.File("request")) << "<r/>";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    const Outcome o = RunQxws(c.args);
    EXPECT_EQ(o.exitCode, c.exitCode) << o.err;
    // rfind at 0 tests that standard error starts with errStart; an empty errStart always matches.
    EXPECT_EQ(o.err.rfind(c.errStart, 0), 0u) << o.err;
    if (c.exitCode == 0 && c.args[c.args.size() - 2] != "--no-cache") {
      // A successful run must print the posted answer when its last argument is the request file,
      // and hello otherwise.
      EXPECT_NE(o.out.find(c.args.back() == dir.File("request") ? "<posted/>" : "hello"),
                std::string::npos);
    }
  }
}

// --document checks the answer and writes it as it arrived, byte for byte,
// whether to a file or to standard output; an answer that fails the check
// leaves the earlier file as it was.
TEST_F(QxwsHttp, DocumentIsWrittenAsItArrived) {
  // CR LF line ends and doubled blanks make any reformatting of the body show in the comparison.
  const std::string received = "<?xml version='1.0'?>\r\n<r  a='1'>  <b>x</b>\r\n</r>\r\n";
  // A server of its own, so the suite's routes stay as they are.
  TestHttpServer own;
  own.SetRoutes({Answer("/doc", "text/xml", received), Answer("/html", "text/html", "<html>")});
  const std::string out = dir.File("doc.xml");
  // The same document is fetched once into a file and once to standard output, with --no-cache on
  // both rounds.
  for (const bool toFile : {true, false}) {
    SCOPED_TRACE(toFile);
    std::vector<std::string> args = {"get", own.Url("/doc"), "--document", "--no-cache"};
    if (toFile) args.insert(args.end(), {"-o", out});
    const Outcome o = RunQxws(args);
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(toFile ? ReadWholeFile(out) : o.out, received);
  }
  // The HTML answer fails the check, so doc.xml must still hold the document written above.
  const Outcome refused = RunQxws({"get", own.Url("/html"), "--document", "-o", out});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(ReadWholeFile(out), received);
}

// A file of the person's own that cannot be used is named in the tool's
// words before anything is sent; the server is never blamed for it.
TEST_F(QxwsHttp, LocalFilesAreCheckedBeforeTheServerIsAsked) {
  const std::string request = dir.File("request.xml");
  std::ofstream(request) << "<GetFeature/>\n";
  // A plain file, so a path through it fails with Not a directory.
  std::ofstream(dir.File("plain")) << "a file, not a folder\n";
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"get", server->Url("/text"), "-o", "/no/such/dir/x.xml"},
       "qxws: cannot write /no/such/dir/x.xml: No such file or directory\n"},
      {{"get", server->Url("/xml"), "--document", "-o", dir.File("plain") + "/x.xml"},
       "qxws: cannot write " + dir.File("plain") + "/x.xml: Not a directory\n"},
      {{"get", server->Url("/text"), "-o", dir.Path()},
       "qxws: cannot write " + dir.Path() + ": Is a directory\n"},
      {{"post", server->Url("/echo"), dir.File("missing.xml")},
       "qxws: cannot read " + dir.File("missing.xml") + ": No such file or directory\n"},
      {{"post", server->Url("/echo"), dir.File("missing.xml"), "--document"},
       "qxws: cannot read " + dir.File("missing.xml") + ": No such file or directory\n"},
      {{"post", server->Url("/echo"), request, "-o", "/no/such/dir/answer.xml"},
       "qxws: cannot write /no/such/dir/answer.xml: No such file or directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    const Outcome o = RunQxws(c.args);
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, c.err);
  }
  // None of the six cases sent a request.
  EXPECT_TRUE(server->Requests().empty());
  // The check leaves nothing behind where the file would have gone.
  EXPECT_EQ(RunQxws({"get", server->Url("/broken"), "-o", dir.File("new.txt")}).exitCode, 1);
  // good() is false when the file cannot be opened, so the 500 answer created no file.
  EXPECT_FALSE(std::ifstream(dir.File("new.txt")).good());
}

// The query is joined to the URL as a person means it, also to a URL that
// already carries one.
TEST_F(QxwsHttp, QueryIsJoinedToTheUrl) {
  // A leading ? or & of the query is dropped, and & is added only between a non-empty query and
  // the new one: /text? plus SERVICE=WMS gives /text?SERVICE=WMS, while /text?map=x& plus
  // ?SERVICE=WMS gives /text?map=x&SERVICE=WMS.
  const struct {
    std::string path;
    std::string query;
    std::string target;
  } cases[] = {
      {"/text", "SERVICE=WMS", "/text?SERVICE=WMS"},
      {"/text", "?SERVICE=WMS", "/text?SERVICE=WMS"},
      {"/text", "&SERVICE=WMS", "/text?SERVICE=WMS"},
      {"/text?map=/srv/towns.map", "SERVICE=WMS", "/text?map=/srv/towns.map&SERVICE=WMS"},
      {"/text?map=/srv/towns.map", "?SERVICE=WMS", "/text?map=/srv/towns.map&SERVICE=WMS"},
      {"/text?map=/srv/towns.map", "&SERVICE=WMS", "/text?map=/srv/towns.map&SERVICE=WMS"},
      {"/text?", "SERVICE=WMS", "/text?SERVICE=WMS"},
      {"/text?map=x&", "?SERVICE=WMS", "/text?map=x&SERVICE=WMS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + " + " + c.query);
    server->ClearLog();
    const Outcome o = RunQxws({"get", server->Url(c.path), "--query", c.query});
    EXPECT_EQ(o.exitCode, 0) << o.err;
    const auto requests = server->Requests();
    // Each case clears the log, so exactly one request, this run's, is found.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, c.target);
  }
}

// A server's text in a report cannot steer the terminal: its control
// characters are shown, not obeyed.
TEST_F(QxwsHttp, ReportsShowTheServersControlCharacters) {
  // The body starts with <html> but is not well formed, so it is shown raw: its control bytes
  // become backslash escapes, "hidden\rshown" keeping a visible \r, while the tab stays and the CR
  // LF pair becomes a plain newline.
  const Outcome o = RunQxws({"get", server->Url("/hostile"), "--document"});
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_EQ(o.err, "The server returned HTML data rather than the requested format.\n"
                   "<html><body>\\x1b]0;owned\\x07\\x1b[2J\\x1b[1Ahidden\\rshown\\x9b31m\n"
                   "second line\tend</body>\n");
  // No raw 0x1b byte may remain in standard error.
  EXPECT_EQ(o.err.find('\x1b'), std::string::npos);
}

// The map of the README and the demo shows its towns: red dots, and dark
// label text, where the three towns lie.
TEST(QxwsMapServer, TheMapShowsTheTowns) {
  TestMapServer maps;
  TempDir dir;
  const std::string png = dir.File("map.png");
  const Outcome o =
      RunQxws({"get", maps.Url("/ows"), "--query",
               "SERVICE=WMS&VERSION=1.3.0&REQUEST=GetMap&LAYERS=towns&STYLES=&CRS=EPSG:4326"
               "&BBOX=40,-10,60,20&WIDTH=256&HEIGHT=256&FORMAT=image/png",
               "-o", png});
  ASSERT_EQ(o.exitCode, 0) << o.err;
  const auto image = DecodePng(ReadWholeFile(png));
  // ASSERT stops the test when the file is not a PNG that DecodePng can read.
  ASSERT_TRUE(image);
  ASSERT_EQ(image->width, 256);
  // Offset of pixel (x, y) in the RGB buffer of 256-pixel rows at 3 bytes each: (10, 2) starts at
  // (2 * 256 + 10) * 3 = 1566.
  const auto pixel = [&](int x, int y) { return &image->rgb[(y * 256 + x) * 3]; };
  // Red means a strong red channel with weak green and blue.
  const auto isRed = [](const std::uint8_t* p) { return p[0] > 150 && p[1] < 60 && p[2] < 60; };
  // Latitude first in WMS 1.3: 40..60 north from the bottom, -10..20 east.
  const struct {
    const char* town;
    double lat, lon;
  } towns[] = {{"Brussels", 50.85, 4.35}, {"Paris", 48.86, 2.35}, {"Berlin", 52.52, 13.40}};
  for (const auto& t : towns) {
    SCOPED_TRACE(t.town);
    // 30 degrees of longitude and 20 of latitude each span 256 pixels, y counted down from 60
    // north: Brussels gives x = (4.35 + 10) / 30 * 256 = 122.45, truncated to 122, and y = (60 -
    // 50.85) / 20 * 256 = 117.12, so 117.
    const int x = static_cast<int>((t.lon + 10) / 30 * 256);
    const int y = static_cast<int>((60 - t.lat) / 20 * 256);
    EXPECT_TRUE(isRed(pixel(x, y)));
  }
  int red = 0, dark = 0;
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      const auto* p = pixel(x, y);
      red += isRed(p);
      // A pixel is dark when all three channels are below 90.
      dark += p[0] < 90 && p[1] < 90 && p[2] < 90;
    }
  EXPECT_GT(red, 3 * 50); // three dots of about 12 pixels across
  EXPECT_GT(dark, 60);    // their rings and the names beside them
}

// The WMS answers a capabilities document naming the towns layer; the GetMap PNG is refused with
// --document but saved with -o, an unknown layer gives a LayerNotDefined exception, and the WFS
// GetFeature answer names Berlin.
TEST(QxwsMapServer, CapabilitiesMapAndFeatures) {
  TestMapServer maps;
  TempDir dir;
  const std::string url = maps.Url("/ows");
  const Outcome capabilities = RunQxws(
      {"get", url, "--query", "?SERVICE=WMS&VERSION=1.3.0&REQUEST=GetCapabilities", "--document"});
  EXPECT_EQ(capabilities.exitCode, 0) << capabilities.err;
  EXPECT_NE(capabilities.out.find("<Name>towns</Name>"), std::string::npos);

  // Only the type and first bytes of this 64 by 64 map are checked.
  const std::string getMap =
      "?SERVICE=WMS&VERSION=1.3.0&REQUEST=GetMap&LAYERS=towns&STYLES=&CRS=EPSG:4326"
      "&BBOX=40,-10,60,20&WIDTH=64&HEIGHT=64&FORMAT=image/png";
  const Outcome asDocument = RunQxws({"get", url, "--query", getMap, "--document"});
  // An image is refused by its type alone, with no body in the report.
  EXPECT_EQ(asDocument.exitCode, 1);
  EXPECT_EQ(asDocument.err,
            "The server returned data in image/png format rather than the requested format.\n");
  const Outcome asFile = RunQxws({"get", url, "--query", getMap, "-o", dir.File("map.png")});
  EXPECT_EQ(asFile.exitCode, 0) << asFile.err;
  // Four bytes, 0x89 followed by the letters PNG, which open the PNG signature.
  EXPECT_EQ(ReadWholeFile(dir.File("map.png")).substr(0, 4), "\x89PNG");

  const Outcome exception =
      RunQxws({"get", url, "--query", "?SERVICE=WMS&VERSION=1.3.0&REQUEST=GetMap&LAYERS=nowhere",
               "--document"});
  EXPECT_EQ(exception.exitCode, 1);
  // Only the start is fixed, since the server's own text follows the code.
  EXPECT_EQ(exception.err.rfind("The server returned a service exception rather than the "
                                "requested format.\nLayerNotDefined: ",
                                0),
            0u)
      << exception.err;

  const Outcome features = RunQxws({"get", url, "--query",
                                    "?SERVICE=WFS&VERSION=2.0.0&REQUEST=GetFeature&TYPENAMES=towns",
                                    "-o", dir.File("towns.gml")});
  EXPECT_EQ(features.exitCode, 0) << features.err;
  EXPECT_NE(ReadWholeFile(dir.File("towns.gml")).find("<ms:name>Berlin</ms:name>"),
            std::string::npos);
}

} // namespace
} // namespace qx::test
