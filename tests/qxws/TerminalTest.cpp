// qxws at a terminal (a pseudo-terminal): logins, untrusted certificates,
// passwords without echo, and the progress line.

#include "QxwsRunner.h"
#include "ServerProcess.h"
#include "TestServers.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace qx::test {
namespace {

// Drives qxws inside a pseudo-terminal through TerminalSession, which offers three calls. Expect
// waits for text to appear, Type sends keystrokes, and Finish returns the exit code, while Shown
// holds everything the terminal displayed, with CRLF line ends. One shared test server serves a
// Basic-auth /login, a 3000000-byte /big and a short /text; some tests start their own server or a
// proxy instead. The tests cover prompts for logins and certificates, secrets kept out of the
// echoed text, how the progress line is drawn and ended, text coming from a server that is shown
// rather than obeyed, and output withheld from the terminal when it is binary or deciphered with a
// wrong key.
class QxwsTerminal : public ::testing::Test {
protected:
  // The server is started once for the whole suite and shared by every TEST_F here. Tests that
  // need other routes or TLS build a server of their own.
  static void SetUpTestSuite() {
    server = std::make_unique<TestHttpServer>();
    Route login;
    login.path = "/login";
    login.body = "welcome\n";
    login.auth = Route::Auth{"Basic", "alice", "s3cret-word"};
    Route big;
    big.path = "/big";
    big.bodySize = 3000000;
    Route text;
    text.path = "/text";
    text.body = "hello\n";
    server->SetRoutes({login, big, text});
  }
  static void TearDownTestSuite() { server.reset(); }

  // This is the host and port the way qxws names the server in its prompts and messages.
  std::string Where() const { return "127.0.0.1:" + std::to_string(server->Port()); }

  static inline std::unique_ptr<TestHttpServer> server;
  TempDir dir;
};

TEST_F(QxwsTerminal, LoginIsAskedWithoutEchoingThePassword) {
  const std::string out = dir.File("out");
  TerminalSession t({"get", server->Url("/login"), "-o", out});
  // Each Expect call looks for text after the previous match. The questions must therefore appear
  // in the order they are expected here.
  ASSERT_TRUE(t.Expect("The server " + Where() +
                       " asks for a user name and password (Basic, realm \"qx-test\").\r\n"
                       "The answer goes unencrypted, over plain HTTP.\r\n"))
      << t.Shown();
  // A wrong password is asked again; the second answer is right.
  for (const char* password : {"wrong-word", "s3cret-word"}) {
    ASSERT_TRUE(t.Expect("User name (empty to cancel): ")) << t.Shown();
    t.Type("alice\n");
    ASSERT_TRUE(t.Expect("Password: ")) << t.Shown();
    t.Type(std::string(password) + "\n");
  }
  // The first password is wrong, so success means the second answer was used. The checks that
  // follow show that the user name is echoed but neither password is.
  EXPECT_EQ(t.Finish(), 0) << t.Shown();
  EXPECT_EQ(ReadWholeFile(out), "welcome\n");
  EXPECT_NE(t.Shown().find("alice"), std::string::npos);
  EXPECT_EQ(t.Shown().find("s3cret-word"), std::string::npos) << t.Shown();
  EXPECT_EQ(t.Shown().find("wrong-word"), std::string::npos) << t.Shown();
}

TEST_F(QxwsTerminal, ThreeRefusedLoginsAreEnough) {
  TerminalSession t({"get", server->Url("/login")});
  // The challenge and two refusals are asked about; the third refusal ends it.
  for (int question = 1; question <= 3; ++question) {
    // All three rounds answer with a wrong password: the first answers the challenge, and the
    // other two answer refusals.
    SCOPED_TRACE(question);
    ASSERT_TRUE(t.Expect("User name (empty to cancel): ")) << t.Shown();
    t.Type("alice\n");
    ASSERT_TRUE(t.Expect("Password: ")) << t.Shown();
    t.Type("wrong-word\n");
  }
  EXPECT_EQ(t.Finish(), 1);
  // Counting every "User name" prompt in the terminal text shows that qxws asks exactly three
  // times and does not ask a fourth.
  std::size_t asked = 0;
  for (auto at = t.Shown().find("User name"); at != std::string::npos;
       at = t.Shown().find("User name", at + 1))
    ++asked;
  EXPECT_EQ(asked, 3u) << t.Shown();
  // Each question after the first says that the last answer was refused,
  // counting the tries as the giving up does.
  for (const char* attempt : {"2", "3"})
    EXPECT_NE(t.Shown().find("The server " + Where() + " refused that answer; asking again (try " +
                             attempt + " of 3).\r\n"),
              std::string::npos)
        << t.Shown();
  // After the third refusal qxws exits with 1 and prints this line instead of asking again.
  EXPECT_NE(
      t.Shown().find("qxws: the server " + Where() + " refused all 3 answers; giving up.\r\n"),
      std::string::npos)
      << t.Shown();
}

TEST_F(QxwsTerminal, DismissedLoginIsCanceled) {
  TerminalSession t({"get", server->Url("/login")});
  ASSERT_TRUE(t.Expect("User name (empty to cancel): ")) << t.Shown();
  // An empty user name cancels the login. No password is asked for, and the run fails with exit 1.
  t.Type("\n");
  EXPECT_EQ(t.Finish(), 1);
  EXPECT_NE(t.Shown().find("Operation canceled.\r\n"), std::string::npos) << t.Shown();
}

TEST_F(QxwsTerminal, UserGivenOnTheCommandLineIsAskedOnlyForThePassword) {
  // Because --user is given, qxws skips the user-name question and asks only for the password,
  // naming the user and the host. --quiet keeps the progress line out of Shown.
  TerminalSession t({"get", server->Url("/login"), "--user", "alice", "--quiet"});
  ASSERT_TRUE(t.Expect("Password for alice at " + Where() + ": ")) << t.Shown();
  t.Type("s3cret-word\n");
  EXPECT_EQ(t.Finish(), 0) << t.Shown();
  EXPECT_NE(t.Shown().find("welcome"), std::string::npos);
  EXPECT_EQ(t.Shown().find("s3cret-word"), std::string::npos) << t.Shown();
}

TEST_F(QxwsTerminal, ProxyLoginSaysThatAProxyAsks) {
  TestProxy proxy("bob", "proxy-word");
  // The proxy asks for its own login, so the message names the proxy's host and port rather than
  // the server's.
  TerminalSession t({"get", server->Url("/text"), "--proxy", proxy.HostPort()});
  ASSERT_TRUE(t.Expect("The proxy " + proxy.HostPort() + " asks for a user name and password"))
      << t.Shown();
  ASSERT_TRUE(t.Expect("User name (empty to cancel): "));
  t.Type("bob\n");
  ASSERT_TRUE(t.Expect("Password: "));
  t.Type("proxy-word\n");
  EXPECT_EQ(t.Finish(), 0) << t.Shown();
  EXPECT_NE(t.Shown().find("hello"), std::string::npos);
  EXPECT_EQ(t.Shown().find("proxy-word"), std::string::npos);
}

TEST_F(QxwsTerminal, UntrustedCertificateIsShownAndTrustedOnlyWhenAccepted) {
  // A self-signed certificate is not issued by any trusted authority, so qxws shows its details
  // and asks before connecting.
  TestHttpServer secure(TlsCert::SelfSigned);
  Route text;
  text.path = "/text";
  text.body = "secret map\n";
  secure.SetRoutes({text});
  struct Case {
    const char* answer;
    int exitCode;
    const char* shows;
  } cases[] = {
      {"y\n", 0, "secret map"},
      {"n\n", 1, "The following error was issued while attempting to access the server ("},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    // Each case starts a fresh session, so an acceptance in one run carries nothing over to the
    // next. Only "y" lets the body through; "n" ends with the access error and exit 1.
    TerminalSession t({"get", secure.Url("/text")});
    ASSERT_TRUE(t.Expect("The certificate of 127.0.0.1:" + std::to_string(secure.Port()) +
                         " cannot be trusted: issued by an authority that is not trusted"))
        << t.Shown();
    // The four fields must appear in this order, after the "cannot be trusted" line and before the
    // question.
    for (const char* field : {"subject:", "issuer:", "valid:", "SHA-256:"})
      EXPECT_TRUE(t.Expect(field)) << t.Shown();
    ASSERT_TRUE(t.Expect("Trust this certificate for this run? [y/N] ")) << t.Shown();
    t.Type(c.answer);
    EXPECT_EQ(t.Finish(), c.exitCode) << t.Shown();
    EXPECT_NE(t.Shown().find(c.shows), std::string::npos) << t.Shown();
  }
}

TEST_F(QxwsTerminal, ProgressLineOnTheTerminalOnly) {
  const std::string out = dir.File("big");
  {
    // 3000000 bytes divided by 1048576 is about 2.86, which is shown as 2.9 MiB. The final
    // progress state is shown as 100%.
    TerminalSession t({"get", server->Url("/big"), "-o", out});
    EXPECT_EQ(t.Finish(), 0) << t.Shown();
    EXPECT_NE(t.Shown().find("received 2.9 MiB of 2.9 MiB (100%)"), std::string::npos) << t.Shown();
    EXPECT_NE(t.Shown().find("qxws: saved " + out), std::string::npos) << t.Shown();
  }
  {
    // --quiet removes the progress line, even on a terminal.
    TerminalSession t({"get", server->Url("/big"), "-o", out, "--quiet"});
    EXPECT_EQ(t.Finish(), 0);
    EXPECT_EQ(t.Shown().find("received"), std::string::npos) << t.Shown();
  }
  // When run through pipes instead of a terminal, the same download writes nothing at all to
  // standard error.
  const Outcome piped = RunQxws({"get", server->Url("/big"), "-o", out});
  EXPECT_EQ(piped.exitCode, 0);
  EXPECT_EQ(piped.err, "");
}

// What stands on the terminal's line after the last carriage return of each
// line: what a person sees there.
std::vector<std::string> SeenLines(const std::string& shown) {
  // SeenLines is used by the progress tests, where each redraw returns to the start of the line
  // with a carriage return.
  std::vector<std::string> lines;
  std::istringstream in(shown);
  for (std::string line; std::getline(in, line);) {
    // Carriage returns at the end of a line, including the one from CRLF, are dropped first, so
    // the search that follows finds only the redraws inside the line. For example, "a\rbc\r\r"
    // becomes "a\rbc", and then "bc".
    while (!line.empty() && line.back() == '\r')
      line.pop_back();
    lines.push_back(line.substr(line.rfind('\r') == std::string::npos ? 0 : line.rfind('\r') + 1));
  }
  return lines;
}

std::string Gzip(const std::string& text) {
  z_stream z{};
  // In zlib, a window size of 15 + 16 asks for a gzip header and trailer instead of a zlib one,
  // which matches the Content-Encoding: gzip route below.
  EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // deflateBound gives the largest size the compressed output can reach, so one deflate call with
  // Z_FINISH can write all of it and end the stream.
  std::string out(deflateBound(&z, text.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  // total_out is the number of bytes actually written, so this cuts off the unused part of the
  // buffer.
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// A compressed answer sent without its length: the line ends on the last
// count of the wire and says how much was written decoded.
TEST_F(QxwsTerminal, ProgressEndsOnTheLastCountOfACompressedAnswer) {
  // 400000 bytes are 390.625 KiB, which is printed as "390.6 KiB". The test expects that figure as
  // the decoded amount.
  const std::string text(400000, 'x');
  TestHttpServer own;
  Route packed;
  packed.path = "/packed";
  packed.headers = {{"Content-Encoding", "gzip"}};
  const std::string gzip = Gzip(text);
  std::ofstream(dir.File("packed.gz"), std::ios::binary) << gzip;
  packed.bodyFile = dir.File("packed.gz");
  // With chunked set, the answer is sent without a length, so the progress line has no total and
  // can show only counts.
  packed.chunked = true;
  own.SetRoutes({packed});
  const std::string out = dir.File("packed");
  TerminalSession t({"get", own.Url("/packed"), "-o", out});
  EXPECT_EQ(t.Finish(), 0) << t.Shown().substr(0, 2000);
  EXPECT_TRUE(ReadWholeFile(out) == text);
  const auto lines = SeenLines(t.Shown());
  // The amount received is counted on the wire, meaning the gzip size. The amount written is
  // counted after decoding.
  const std::string wire = "received " + std::to_string(gzip.size()) + " B";
  bool found = false;
  for (const auto& line : lines)
    found = found || (line.find(wire) != std::string::npos &&
                      line.find("; 390.6 KiB written, decoded") != std::string::npos);
  EXPECT_TRUE(found) << t.Shown().substr(0, 2000);
}

// -v lines and the progress line share standard error: each trace line
// stands on a line of its own, the progress drawn again below.
TEST_F(QxwsTerminal, VerboseLinesDoNotRunIntoTheProgressLine) {
  TerminalSession t({"-v", "get", server->Url("/big"), "-o", dir.File("big")});
  EXPECT_EQ(t.Finish(), 0) << t.Shown().substr(0, 2000);
  bool sawEnd = false;
  for (const auto& line : SeenLines(t.Shown())) {
    const auto received = line.find("received ");
    // The progress text appears at column 2 of its own line. A "received" found anywhere else
    // means a trace line and the progress line ran together.
    EXPECT_TRUE(received == std::string::npos || received == 2) << line;
    // rfind with a start position of 0 tests only whether the line begins with this text, so this
    // trace line must open a line of its own.
    sawEnd = sawEnd || line.rfind("* 3000000 bytes of body", 0) == 0;
  }
  EXPECT_TRUE(sawEnd) << t.Shown().substr(0, 2000);
}

// A document the response cache kept and the server confirmed is said to
// come from the cache.
TEST_F(QxwsTerminal, ACacheHitIsShown) {
  TempDir home;
  // Pointing the cache at a fresh temporary home means the first run finds nothing cached and the
  // second run sees only what the first one stored.
  const ScopedEnv cacheHome("XDG_CACHE_HOME", home.Path());
  TestHttpServer own;
  // The 304 route comes first and requires If-None-Match "c1". A request without that tag gets the
  // document route, which sends the ETag "c1" that the next run can send back.
  Route same = DocumentRoute("/caps", "");
  same.status = 304;
  same.headersEqual = {{"If-None-Match", "\"c1\""}};
  Route caps = DocumentRoute("/caps", "<caps>kept</caps>");
  caps.headers.push_back({"ETag", "\"c1\""});
  own.SetRoutes({same, caps});
  const std::string out = dir.File("caps.xml");
  for (const bool second : {false, true}) {
    SCOPED_TRACE(second);
    TerminalSession t({"get", own.Url("/caps"), "--document", "-o", out});
    EXPECT_EQ(t.Finish(), 0) << t.Shown();
    // Only the second run may say that the document came from the cache. Both runs must write the
    // same document to the file.
    EXPECT_EQ(t.Shown().find("from cache, revalidated") != std::string::npos, second) << t.Shown();
    EXPECT_EQ(ReadWholeFile(out), "<caps>kept</caps>");
  }
}

TEST_F(QxwsTerminal, BinaryAnswerIsNotWrittenToTheTerminal) {
  // With no -o, the answer would go to the terminal. The route's bytes are treated as binary, so
  // qxws refuses to write them and exits with 1.
  TerminalSession t({"get", server->Url("/big"), "--quiet"});
  EXPECT_EQ(t.Finish(), 1);
  EXPECT_NE(t.Shown().find("qxws: the answer is binary (text/plain); not writing it to the "
                           "terminal: use -o FILE"),
            std::string::npos)
      << t.Shown().substr(0, 300);
  // Text still goes to the terminal.
  TerminalSession text({"get", server->Url("/text")});
  EXPECT_EQ(text.Finish(), 0);
  EXPECT_NE(text.Shown().find("hello"), std::string::npos);
}

TEST_F(QxwsTerminal, ServerListPasswordIsAskedWithoutEcho) {
  const std::string list = dir.File("wms.xml");
  // An add with --user asks for that user's password without echo. The checks below show that the
  // password is not written into the list file.
  TerminalSession t({"servers", "wms", list, "add", "http://maps.example/wms", "--description",
                     "Maps", "--user", "ann"});
  ASSERT_TRUE(t.Expect("Password for ann: ")) << t.Shown();
  t.Type("list-word\n");
  EXPECT_EQ(t.Finish(), 0) << t.Shown();
  EXPECT_EQ(t.Shown().find("list-word"), std::string::npos);
  const std::string file = ReadWholeFile(list);
  EXPECT_NE(file.find("<UserID>ann</UserID>"), std::string::npos) << file;
  EXPECT_EQ(file.find("list-word"), std::string::npos) << file;
}

TEST_F(QxwsTerminal, CipherKeyIsAskedWithoutEcho) {
  TerminalSession t({"encrypt"});
  // With neither a key file nor input piped in, encrypt asks for both the key and the text at the
  // terminal, and echoes neither of them.
  ASSERT_TRUE(t.Expect("Key (16 characters): ")) << t.Shown();
  t.Type("0123456789ABCDEF\n");
  ASSERT_TRUE(t.Expect("Text to encrypt: ")) << t.Shown();
  t.Type("pw\n");
  EXPECT_EQ(t.Finish(), 0) << t.Shown();
  EXPECT_EQ(t.Shown().find("0123456789ABCDEF"), std::string::npos) << t.Shown();
  EXPECT_EQ(t.Shown().find("pw"), std::string::npos) << t.Shown();
}

TEST_F(QxwsTerminal, DecryptWithAWrongKeyWritesNothingToTheTerminal) {
  const std::string key = dir.File("key");
  std::ofstream(key) << "0123456789ABCDEF\n";
  const std::string text = dir.File("text");
  std::ofstream(text) << "a password\n";
  // The cipher text is made outside the terminal and saved to a file, so both sessions below
  // decrypt the same input.
  const Outcome cipher = RunQxws({"encrypt", "--key-file", key, text});
  ASSERT_EQ(cipher.exitCode, 0) << cipher.err;
  const std::string cipherFile = dir.File("cipher");
  std::ofstream(cipherFile) << cipher.out;
  const std::string wrongKey = dir.File("wrong-key");
  std::ofstream(wrongKey) << "FEDCBA9876543210\n";

  TerminalSession right({"decrypt", "--key-file", key, cipherFile});
  EXPECT_EQ(right.Finish(), 0);
  EXPECT_NE(right.Shown().find("a password\r\n"), std::string::npos) << right.Shown();

  TerminalSession wrong({"decrypt", "--key-file", wrongKey, cipherFile});
  // On a terminal, a wrong key makes the run fail with exit 1. The run through a pipe in
  // SmallCommandsTest exits with 0 and writes the bytes.
  EXPECT_EQ(wrong.Finish(), 1);
  // The whole terminal text is compared, so not one deciphered byte may appear on the terminal.
  EXPECT_EQ(wrong.Shown(),
            "qxws: the deciphered bytes are not printable text, so the key is likely wrong; not "
            "writing them to the terminal (redirect to a file or a pipe to keep them)\r\n");
}

// A realm is the server's text: its escape sequences are shown, not obeyed,
// so it cannot retitle the terminal, move the cursor or hide the question.
TEST(QxwsHostileServer, RealmCannotSteerTheTerminal) {
  TestHttpServer hostile;
  Route login;
  login.path = "/login";
  login.body = "welcome\n";
  // The fourth field is the realm the server sends with its challenge. It carries escape and bell
  // bytes.
  login.auth =
      Route::Auth{"Basic", "alice", "s3cret-word", "maps\x1b]0;owned\x07\x1b[2J\x1b[1Atrust me"};
  hostile.SetRoutes({login});
  TerminalSession t({"get", hostile.Url("/login")});
  ASSERT_TRUE(t.Expect("User name (empty to cancel): ")) << t.Shown();
  t.Type("\n");
  EXPECT_EQ(t.Finish(), 1);
  // Each control byte is shown in \x notation, which is why the expected text has a doubled
  // backslash before each x.
  EXPECT_NE(t.Shown().find("(Basic, realm \"maps\\x1b]0;owned\\x07\\x1b[2J\\x1b[1Atrust "
                           "me\")"),
            std::string::npos)
      << t.Shown();
  // The raw escape byte and bell byte must not reach the terminal anywhere, not only inside the
  // realm.
  EXPECT_EQ(t.Shown().find('\x1b'), std::string::npos) << t.Shown();
  EXPECT_EQ(t.Shown().find('\x07'), std::string::npos) << t.Shown();
}

} // namespace
} // namespace qx::test
