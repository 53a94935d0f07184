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

class QxwsServers : public ::testing::Test {
protected:
  QxwsServers() {
    list = dir.File("wms.xml");
    passwordFile = dir.File("password");
    std::ofstream(passwordFile) << "Secr3t-pass\n";
  }

  Outcome Servers(const std::vector<std::string>& words, const std::string& kind = "wms") {
    std::vector<std::string> args = {"servers", kind, list};
    args.insert(args.end(), words.begin(), words.end());
    return RunQxws(args);
  }

  TempDir dir;
  std::string list;
  std::string passwordFile;
};

TEST_F(QxwsServers, AddListShowDefaultRemove) {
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
      {{"show", "http://secure.example/wms", "--user", "ann"},
       0,
       "URL:                       http://secure.example/wms\n"
       "Description:               Secure maps\n"
       "User:                      ann\n"
       "Password:                  stored (encrypted)\n"
       "Token URL:                 none\n"
       "Time-outs (s):             connect not set, send not set, receive not set\n"
       "Pixel limits:              width not set, height not set\n"
       "Override coordinate order: no\n"
       "Default:                   yes\n",
       ""},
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
      {{"show", "http://secure.example/wms"},
       1,
       "",
       "qxws: no server http://secure.example/wms in LIST\n"},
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
  for (auto step : steps) {
    for (auto& w : step.words)
      if (w == "PASSWORD") w = passwordFile;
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
      {"wfs", {"--wfs-version", "200"}, "WFS version:               200\n"},
      {"geocode",
       {"--geocode-service", "2", "--service-name", "Streets"},
       "Geocode service:           2\nGeocode service name:      Streets\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    list = dir.File(c.kind + ".xml");
    std::vector<std::string> add = {"add", "http://a.example/", "--description", "A"};
    add.insert(add.end(), c.add.begin(), c.add.end());
    EXPECT_EQ(Servers(add, c.kind).exitCode, 0);
    const Outcome shown = Servers({"show", "http://a.example/"}, c.kind);
    EXPECT_EQ(shown.exitCode, 0);
    EXPECT_NE(shown.out.find(c.shows), std::string::npos) << shown.out;
  }
  list = dir.File("wms-only.xml");
  EXPECT_EQ(Servers({"add", "http://a.example/", "-d", "A", "--wfs-version", "2"}).exitCode, 2);
}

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
