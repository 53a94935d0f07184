// qxws servers: a server list kept through the tool, file and output.

#include "QxwsRunner.h"
#include "ServerProcess.h"
#include "TestServers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qx::test {
namespace {

// `list` is a public field that tests reassign to switch to another list file. The password file
// holds a fixed password followed by a newline.
class QxwsServers : public ::testing::Test {
protected:
  QxwsServers() {
    list = dir.File("wms.xml");
    passwordFile = dir.File("password");
    std::ofstream(passwordFile) << "Secr3t-pass\n";
  }

  // Builds `servers KIND LIST words…`, with the kind defaulting to wms.
  Outcome Servers(const std::vector<std::string>& words, const std::string& kind = "wms") {
    std::vector<std::string> args = {"servers", kind, list};
    args.insert(args.end(), words.begin(), words.end());
    return RunQxws(args);
  }

  TempDir dir;
  std::string list;
  std::string passwordFile;
};

// The steps run in order against one list file, and each depends on the state left by the ones
// before it. Listing a file that does not exist yet gives empty output and exit 0.
TEST_F(QxwsServers, AddListShowDefaultRemove) {
  // `show` of the second server, found by URL with or without its user.
  const std::string kSecureShown = "URL:                       http://secure.example/wms\n"
                                   "Description:               Secure maps\n"
                                   "User:                      ann\n"
                                   "Password:                  stored (encrypted)\n"
                                   "Token URL:                 none\n"
                                   "Time-outs (s):             connect not set, send not set, "
                                   "receive not set\n"
                                   "Pixel limits:              width not set, height not set\n"
                                   "Override coordinate order: no\n"
                                   "Default:                   yes\n";
  // `out` and `err` must match the program's streams exactly. "PASSWORD" in `words` and "LIST" in
  // `err` are filled in before the step runs.
  struct Step {
    std::vector<std::string> words;
    int exitCode;
    std::string out;
    std::string err;
  } steps[] = {
      {{"list"}, 0, "", ""},
      {{"add", "http://maps.example/wms", "--description", "Maps", "--timeouts", "10,-1,30",
        "--pixel-limits", "2048,1024"},
       0,
       "",
       ""},
      {{"add", "http://secure.example/wms", "-d", "Secure maps", "--user", "ann", "--password-file",
        "PASSWORD", "--default"},
       0,
       "",
       ""},
      {{"add", "http://MAPS.example/wms", "--description", "Again"},
       1,
       "",
       "The specified server is already in the list.\n"},
      {{"list"},
       0,
       "  http://maps.example/wms  Maps\n* http://secure.example/wms  Secure maps  (user ann)\n",
       ""},
      {{"show", "http://secure.example/wms", "--user", "ann"}, 0, kSecureShown, ""},
      {{"show", "http://maps.example/wms"},
       0,
       "URL:                       http://maps.example/wms\n"
       "Description:               Maps\n"
       "User:                      none\n"
       "Password:                  none\n"
       "Token URL:                 none\n"
       "Time-outs (s):             connect 10, send not set, receive 30\n"
       "Pixel limits:              width 2048, height 1024\n"
       "Override coordinate order: no\n"
       "Default:                   no\n",
       ""},
      {{"show", "http://SECURE.example/wms"}, // the one server of that URL
       0,
       kSecureShown,
       ""},
      {{"show", "http://secure.example/wms", "--user", "bob"},
       1,
       "",
       "qxws: no server http://secure.example/wms (user bob) in LIST\n"},
      {{"default", "http://maps.example/wms"}, 0, "", ""},
      {{"list"},
       0,
       "* http://maps.example/wms  Maps\n  http://secure.example/wms  Secure maps  (user ann)\n",
       ""},
      {{"remove", "http://maps.example/wms"}, 0, "", ""},
      {{"remove", "http://maps.example/wms"},
       1,
       "",
       "qxws: no server http://maps.example/wms in LIST\n"},
      {{"list"}, 0, "  http://secure.example/wms  Secure maps  (user ann)\n", ""},
  };
  // Each step is copied, so the placeholders can be filled in without changing the table.
  for (auto step : steps) {
    for (auto& w : step.words)
      if (w == "PASSWORD") w = passwordFile;
    // Only the first "LIST" is replaced; no message in the table holds more than one.
    const auto at = step.err.find("LIST");
    if (at != std::string::npos) step.err.replace(at, 4, list);
    std::string shown;
    for (const auto& w : step.words)
      shown += w + " ";
    SCOPED_TRACE(shown);
    const Outcome o = Servers(step.words);
    EXPECT_EQ(o.exitCode, step.exitCode);
    EXPECT_EQ(o.out, step.out);
    EXPECT_EQ(o.err, step.err);
  }
  // After all the steps, the password must not be in the file as plain text, but an encrypted
  // Password element must be.
  const std::string file = ReadWholeFile(list);
  EXPECT_EQ(file.find("Secr3t"), std::string::npos) << file;
  EXPECT_NE(file.find("<Password encryption=\"1\">"), std::string::npos) << file;
}

TEST_F(QxwsServers, KindsKeepTheirOwnFields) {
  struct Case {
    std::string kind;
    std::vector<std::string> add;
    std::string shows;
  } cases[] = {
      {"wfs", {"--wfs-version", "200"}, "WFS version:               200 (2.0.0)\n"},
      {"wfs", {"--wfs-version", "2.0.0"}, "WFS version:               200 (2.0.0)\n"},
      {"wfs", {"--wfs-version", "1.1.0"}, "WFS version:               110 (1.1.0)\n"},
      {"wfs", {}, "WFS version:               0 (not given)\n"},
      {"wms", {"--override-coordinate-order"}, "Override coordinate order: yes\n"},
      {"wfs", {"--override-coordinate-order"}, "Override coordinate order: yes\n"},
      {"geocode",
       {"--geocode-service", "2", "--service-name", "Streets"},
       "Geocode service:           2\nGeocode service name:      Streets\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    // `&c - cases` is the case index, giving separate files such as wfs0.xml through geocode6.xml,
    // so the same URL never collides across cases.
    list = dir.File(c.kind + std::to_string(&c - cases) + ".xml");
    std::vector<std::string> add = {"add", "http://a.example/", "--description", "A"};
    add.insert(add.end(), c.add.begin(), c.add.end());
    // "200" and "2.0.0" are both kept as 200 (2.0.0), and no version is kept as 0.
    EXPECT_EQ(Servers(add, c.kind).exitCode, 0);
    const Outcome shown = Servers({"show", "http://a.example/"}, c.kind);
    EXPECT_EQ(shown.exitCode, 0);
    EXPECT_NE(shown.out.find(c.shows), std::string::npos) << shown.out;
  }
  // A wms list refuses a WFS-only option as a usage error.
  list = dir.File("wms-only.xml");
  EXPECT_EQ(Servers({"add", "http://a.example/", "-d", "A", "--wfs-version", "2"}).exitCode, 2);
}

// What the entry would not keep, and what is not a web address, is refused
// before the list changes.
TEST_F(QxwsServers, AddRefusesWhatTheEntryWouldNotKeep) {
  struct Case {
    std::string kind;
    std::vector<std::string> add;
    std::string err;
  } cases[] = {
      {"wms", {"not a url"}, "'not a url' is not a web address: give an http:// or https:// URL"},
      {"wms", {"maps.example/wms"}, "is not a web address"},
      {"wms", {"ftp://maps.example/"}, "is not a web address"},
      {"wms", {"http://"}, "is not a web address"},
      {"wms", {"http://maps.example/a b"}, "is not a web address"},
      {"wms", {"http://maps.example/", "--token-url", "token"}, "--token-url needs an http://"},
      {"wms", {"http://maps.example/", "--wfs-version", "200"}, "not kept in a wms list"},
      {"wms", {"http://maps.example/", "--service-name", "S"}, "not kept in a wms list"},
      {"wfs", {"http://maps.example/", "--wfs-version", "two"}, "--wfs-version needs a whole"},
      {"wfs", {"http://maps.example/", "--wfs-version", "2.0.0.1"}, "such as 1.1.0 or 2.0.0"},
      {"geocode", {"http://maps.example/", "--service-name", "S"}, "only with --geocode-service 2"},
      {"geocode",
       {"http://maps.example/", "--geocode-service", "1", "--service-name", "S"},
       "--service-name is kept only with --geocode-service 2"},
  };
  // Every case must fail with exit 2 and leave no list file behind. That is why the file name can
  // be shared within each kind.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    list = dir.File(c.kind + "-refused.xml");
    std::vector<std::string> add = {"add"};
    add.insert(add.end(), c.add.begin(), c.add.end());
    // The description goes after the URL and options of each case.
    add.insert(add.end(), {"--description", "A"});
    const Outcome o = Servers(add, c.kind);
    EXPECT_EQ(o.exitCode, 2);
    EXPECT_NE(o.err.find(c.err), std::string::npos) << o.err;
    EXPECT_FALSE(std::ifstream(list).good());
  }
  list = dir.File("https.xml");
  // An upper-case scheme, a user part, a port and a query are all accepted.
  EXPECT_EQ(Servers({"add", "HTTPS://user@maps.example:8443/wms?map=x", "-d", "A"}).exitCode, 0);
}

// A list file may come from anyone: its fields are printed with control
// characters (DEL and C1) shown, not obeyed.
TEST_F(QxwsServers, HostileFieldsAreShownNotObeyed) {
  // The placeholders are written through the tool and then swapped in the file text, so the list
  // holds bytes that `add` would not be given.
  ASSERT_EQ(Servers({"add", "http://maps.example/wms", "-d", "PLACEHOLDER", "--user", "USERNAME",
                     "--password-file", passwordFile})
                .exitCode,
            0);
  std::string file = ReadWholeFile(list);
  // Each placeholder's first occurrence in the file is replaced with text carrying DEL and a
  // two-byte UTF-8 C1 character.
  for (const auto& [from, to] :
       {std::pair<std::string, std::string>{"PLACEHOLDER", "Maps\x7f]0;owned\xc2\x9b"
                                                           "2J"},
        {"USERNAME", "ann\xc2\x9b"
                     "1A"}})
    file.replace(file.find(from), from.size(), to);
  std::ofstream(list, std::ios::trunc) << file;
  const Outcome listed = Servers({"list"});
  EXPECT_EQ(listed.exitCode, 0) << listed.err;
  // The bytes come out as the escapes \x7f and \x9b, and neither raw sequence may remain.
  EXPECT_EQ(listed.out, "  http://maps.example/wms  Maps\\x7f]0;owned\\x9b2J  (user ann\\x9b1A)\n");
  const Outcome shown = Servers({"show", "http://maps.example/wms"});
  EXPECT_NE(shown.out.find("Description:               Maps\\x7f]0;owned\\x9b2J\n"),
            std::string::npos)
      << shown.out;
  EXPECT_EQ(shown.out.find('\x7f'), std::string::npos);
  EXPECT_EQ(shown.out.find("\xc2\x9b"), std::string::npos);
}

// Without --user, show, default and remove find the one server of a URL, and
// name the candidates when several share it.
TEST_F(QxwsServers, SharedUrlNamesItsUsers) {
  // Three entries share one URL: ann, bob, and one with no user. The error lists them, naming the
  // no-user entry as --user ''.
  for (const char* user : {"ann", "bob"})
    ASSERT_EQ(Servers({"add", "http://m.example/", "-d", "M", "--user", user, "--password-file",
                       passwordFile})
                  .exitCode,
              0);
  ASSERT_EQ(Servers({"add", "http://m.example/", "-d", "Open"}).exitCode, 0);
  for (const char* action : {"show", "default", "remove"}) {
    SCOPED_TRACE(action);
    const Outcome o = Servers({action, "http://m.example/"});
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_EQ(o.err, "qxws: 3 servers in " + list +
                         " have the URL http://m.example/; name one with --user: ann, bob, "
                         "(no user: --user '')\n");
  }
  // After removing bob and the no-user entry, only ann is left, so `default` works without --user.
  EXPECT_EQ(Servers({"remove", "http://m.example/", "--user", "bob"}).exitCode, 0);
  EXPECT_EQ(Servers({"remove", "http://m.example/", "--user", ""}).exitCode, 0);
  EXPECT_EQ(Servers({"default", "http://m.example/"}).exitCode, 0);
  EXPECT_EQ(Servers({"list"}).out, "* http://m.example/  M  (user ann)\n");
}

// One file is not well-formed and one is well-formed but of another kind. Both `list` and `add`
// must fail with exit 1 and leave the bytes unchanged.
TEST_F(QxwsServers, AFileThatIsNotAListIsRefusedAndLeftAlone) {
  struct Case {
    const char* name;
    std::string content;
  } cases[] = {
      {"not well-formed", "<WMSServers><Server><HTTP>http://a/</HTTP>"},
      {"another kind of list", "<?xml version='1.0'?><WFSServers version='1.0'/>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(list, std::ios::trunc) << c.content;
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"list"},
          std::vector<std::string>{"add", "http://b/", "--description", "B"}}) {
      const Outcome o = Servers(words);
      EXPECT_EQ(o.exitCode, 1);
      EXPECT_NE(o.err.find("qxws: '" + list + "' cannot be opened as a wms server list"),
                std::string::npos)
          << o.err;
      EXPECT_EQ(ReadWholeFile(list), c.content);
    }
  }
}

TEST_F(QxwsServers, AListThatCannotBeWrittenIsNamedFirst) {
  // A directory that does not exist makes the write fail. The whole error output is one line with
  // the path and the system error text.
  list = "/no/such/dir/wms.xml";
  const Outcome o = Servers({"add", "http://a.example/", "--description", "A"});
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_EQ(o.err, "qxws: cannot write /no/such/dir/wms.xml: No such file or directory\n");
}

// RunQxws gives no terminal, so a user without --password-file is a usage error, and the list
// reads back empty.
TEST_F(QxwsServers, APasswordNeedsAFileOrATerminal) {
  const Outcome o = Servers({"add", "http://a/", "--description", "A", "--user", "ann"});
  EXPECT_EQ(o.exitCode, 2);
  EXPECT_NE(o.err.find("a password for ann is needed: give --password-file FILE, or run on a "
                       "terminal"),
            std::string::npos)
      << o.err;
  EXPECT_EQ(ReadWholeFile(list), "");
}

} // namespace
} // namespace qx::test

namespace qx::test {
namespace {

// The certificate is kept as its path in a ClientCertificate element. A later `add` and a
// `default` rewrite the file and must keep it.
TEST_F(QxwsServers, AClientCertificateIsKeptAsItsPathAndSurvivesOtherChanges) {
  const std::string certificate = TestCertificates::Get().clientP12;
  Outcome run =
      Servers({"add", "https://pki.example/wms", "-d", "PKI maps", "--client-cert", certificate});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string file = ReadWholeFile(list);
  EXPECT_NE(file.find("<ClientCertificate>" + certificate + "</ClientCertificate>"),
            std::string::npos)
      << file;
  // Another change of the list writes the entry back with its certificate.
  ASSERT_EQ(Servers({"add", "http://other.example/wms", "-d", "Other"}).exitCode, 0);
  ASSERT_EQ(Servers({"default", "https://pki.example/wms"}).exitCode, 0);
  run = Servers({"show", "https://pki.example/wms"});
  EXPECT_NE(run.out.find("Client certificate:        " + certificate + "\n"), std::string::npos)
      << run.out;
  // Never a passphrase; a file that is not there is refused.
  EXPECT_EQ(ReadWholeFile(list).find(kClientPassphrase), std::string::npos);
  // A certificate path that does not exist is refused, and the entry is never written.
  run = Servers(
      {"add", "https://none.example/wms", "-d", "x", "--client-cert", dir.File("missing.p12")});
  EXPECT_NE(run.exitCode, 0);
  EXPECT_EQ(ReadWholeFile(list).find("none.example"), std::string::npos);
}

} // namespace
} // namespace qx::test
