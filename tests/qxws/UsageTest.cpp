// Help, usage errors and exit codes of every command.

#include "QxwsRunner.h"
#include "ServerProcess.h"

#include <quorvex/Version.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace qx::test {
namespace {

// Runs qxws with help requests and with wrong arguments, looking for one expected fragment on
// standard output or standard error. Each case fixes the exit code: 0 for help and --version, and
// 2 for usage errors. The exception is qxws help with an unknown command, which answers 2 even
// though it is a help request. A second test reads the command list that 'qxws help' prints and
// looks for each name in the SYNOPSIS section of the qxws.1 manual page.
TEST(QxwsUsage, HelpAndUsageErrors) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string inOut; // text expected on standard output
    std::string inErr; // text expected on standard error
  } cases[] = {
      {{}, 2, "", "usage: qxws COMMAND"},
      {{"help"}, 0, "usage: qxws COMMAND", ""},
      {{"--help"}, 0, "Exit codes: 0 success, 1 the operation failed, 2 usage, 130 stopped by", ""},
      {{"help", "get"}, 0, "usage: qxws get URL", ""},
      {{"help", "nothing"}, 2, "", "qxws: unknown command 'nothing'"},
      {{"get", "--help"}, 0, "--timeouts C,S,R", ""},
      {{"post", "-h"}, 0, "usage: qxws post URL FILE", ""},
      {{"servers", "--help"}, 0, "default URL [--user NAME]", ""},
      {{"axis", "--help"}, 0, "usage: qxws axis [FILE] CODE", ""},
      {{"--version"}, 0, "qxws " QX_VERSION_STRING "\n", ""},
      {{"--version"}, 0, "\nlibquorvex-webserviceutil " QX_VERSION_STRING " (", ""},
      {{"--version"}, 0, "\nlibcurl ", ""},
      {{"--version"}, 0, "\nOpenSSL ", ""},
      {{"--version"}, 0, "\nlibxml2 ", ""},
      {{"--version", "x"}, 2, "", "qxws --version takes no arguments"},
      {{"get", "--help"}, 0, "or with '&' when URL already has a query", ""},
      {{"servers", "--help"}, 0, "1.0.0 as 100, 1.1.0 as 110, 2.0.0 as 200", ""},
      {{"servers", "--help"}, 0, "the key ships with the library", ""},
      {{"encrypt", "--help"}, 0, "Neither the key nor the", ""},
      {{"frobnicate"}, 2, "", "qxws: unknown command 'frobnicate'\nTry 'qxws help'.\n"},
      {{"get"}, 2, "", "qxws get: missing URL\nTry 'qxws get --help'.\n"},
      {{"get", "http://127.0.0.1:9/", "--bogus"}, 2, "", "qxws get: unknown option '--bogus'"},
      {{"get", "http://127.0.0.1:9/", "-o"}, 2, "", "qxws get: option --output needs a value"},
      {{"get", "http://127.0.0.1:9/", "--timeouts", "1,2"},
       2,
       "",
       "qxws get: --timeouts needs 3 numbers separated by commas"},
      {{"get", "http://127.0.0.1:9/", "--timeouts", "1,x,3"},
       2,
       "",
       "qxws get: --timeouts needs a whole number, not 'x'"},
      {{"get", "http://127.0.0.1:9/", "-H", "NoColon"},
       2,
       "",
       "qxws get: -H needs 'Name: value', not 'NoColon'"},
      {{"get", "http://127.0.0.1:9/", "--bypass", "a"}, 2, "", "qxws get: --bypass needs --proxy"},
      {{"get", "http://127.0.0.1:9/", "--direct", "--proxy", "p:1"},
       2,
       "",
       "--direct and --proxy exclude each other"},
      {{"get", "http://127.0.0.1:9/", "--proxy", "nowhere"},
       2,
       "",
       "--proxy needs HOST:PORT, not 'nowhere'"},
      {{"get", "http://127.0.0.1:9/", "--password-file", "f"},
       2,
       "",
       "--password-file needs --user"},
      {{"get", "a", "b"}, 2, "", "qxws get: many URLs need --output-dir DIR"},
      {{"post", "http://127.0.0.1:9/"}, 2, "", "qxws post: missing request FILE"},
      {{"servers"}, 2, "", "missing the kind of list (wms, wfs or geocode)"},
      {{"servers", "wmts", "f.xml", "list"}, 2, "", "unknown kind of list 'wmts'"},
      {{"servers", "wms", "f.xml"}, 2, "", "missing an action"},
      {{"servers", "wms", "f.xml", "fly"}, 2, "", "unknown action 'fly'"},
      {{"servers", "wms", "f.xml", "list", "--description", "x"},
       2,
       "",
       "--description belongs to add"},
      {{"axis", "table.xml"}, 2, "", "missing a coordinate system CODE"},
      {{"axis"}, 2, "", "missing a coordinate system CODE"},
      {{"xls"}, 2, "", "qxws xls: missing an action (version, constraints, auth, geocode)"},
      {{"ftp"}, 2, "", "qxws ftp: missing an action (ls, get, put, pwd)"},
  };
  // A case's expected text may be empty, and find on an empty string returns 0. Such a case checks
  // that stream only through the rule below.
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& a : c.args)
      shown += a + " ";
    SCOPED_TRACE("qxws " + shown);
    const Outcome o = RunQxws(c.args);
    EXPECT_EQ(o.exitCode, c.exitCode) << o.err;
    EXPECT_NE(o.out.find(c.inOut), std::string::npos) << o.out;
    EXPECT_NE(o.err.find(c.inErr), std::string::npos) << o.err;
    // A successful run must leave standard error empty, and a failed one must leave standard
    // output empty. Help therefore goes to standard output and usage errors go to standard error.
    if (c.exitCode == 0) {
      EXPECT_EQ(o.err, "");
    } else {
      EXPECT_EQ(o.out, "");
    }
  }
}

// Every command that 'qxws help' lists has its line in the manual page's
// synopsis.
TEST(QxwsUsage, ManualSynopsisListsEveryCommand) {
  // The manual page is found relative to the test source directory, not the build directory.
  const std::string page = ReadWholeFile(std::string(QX_TEST_SOURCE_DIR) + "/../docs/qxws.1");
  const auto start = page.find(".SH SYNOPSIS");
  const auto end = page.find(".SH DESCRIPTION");
  ASSERT_NE(start, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  const std::string synopsis = page.substr(start, end - start);

  const Outcome help = RunQxws({"help"});
  // Adding 10 skips the length of "Commands:\n". The list then ends at the first empty line.
  std::istringstream lines(help.out.substr(help.out.find("Commands:\n") + 10));
  int commands = 0;
  // Only the first word of each line is a command name. A word that ends in a comma means a second
  // name follows on the same line.
  for (std::string line; std::getline(lines, line) && !line.empty();) {
    std::istringstream words(line);
    std::string word;
    words >> word;
    // The empty second entry is a second pass over the same line, which reads the next word as a
    // name only when the first word ended with a comma.
    for (std::string name : {word, std::string()}) {
      if (name.empty()) {
        // "encrypt, decrypt": the second name of a shared line.
        if (word.back() != ',') break;
        words >> name;
      }
      // The comma that separates the names is not part of the name.
      if (name.back() == ',') name.pop_back();
      SCOPED_TRACE(name);
      ++commands;
      // In the man page source, the hyphens of an option such as --version are written as \-, so
      // "--version" is looked for as "\-\-version".
      const std::string asWritten = name.rfind("--", 0) == 0 ? "\\-\\-" + name.substr(2) : name;
      // A name counts as listed if the synopsis has either a ".B qxws NAME" line or the name
      // inside quotes.
      EXPECT_TRUE(synopsis.find(".B qxws " + asWritten) != std::string::npos ||
                  synopsis.find("\" " + name + "\"") != std::string::npos)
          << synopsis;
    }
  }
  // At least 11 names must be found. An empty or cut-off help list would otherwise pass with no
  // checks made.
  EXPECT_GE(commands, 11);
}

} // namespace
} // namespace qx::test
