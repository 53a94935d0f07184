// qxws axis, encrypt and decrypt.

#include "QxwsRunner.h"
#include "TestServers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace qx::test {
namespace {

// Runs the qxws axis, encrypt and decrypt commands as child processes through RunQxws, then checks
// each exit code and the exact text on standard output and standard error. The axis tests either
// write a small table into a temporary directory or use the table in the build's share directory.
// They expect one answer line per code, in the order the codes were given, whatever name form each
// code uses. The cipher test encrypts a text read from a file and the same text read from standard
// input, decrypts it back, and then checks a table of failing inputs with their exit codes and
// messages.
TEST(QxwsAxis, AnswersEachCode) {
  TempDir dir;
  const std::string table = dir.File("axis.xml");
  std::ofstream(table) << "<?xml version='1.0'?>\n<CSYSInfo version='1.0'>\n"
                          "<EPSG-4326 axis1='north'/><EPSG-3857 axis1='east'/>"
                          "<EPSG-2056 axis1='South'/></CSYSInfo>\n";
  // The codes come in mixed case. The table gives 2056 the value 'South' with a capital, and it
  // still answers north-south. Code 9999 is not in the table, so it prints the same line as the
  // east axis of 3857.
  const Outcome o = RunQxws({"axis", table, "epsg:4326", "EPSG:3857", "EPSG:2056", "EPSG:9999"});
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(o.out, "epsg:4326: first axis north-south\n"
                   "EPSG:3857: first axis not north-south (or not in the table)\n"
                   "EPSG:2056: first axis north-south\n"
                   "EPSG:9999: first axis not north-south (or not in the table)\n");
  // A table that cannot be read makes the operation fail with exit 1, and the system's error text
  // follows the path.
  const Outcome missing = RunQxws({"axis", dir.File("none.xml"), "EPSG:4326"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.err,
            "qxws: cannot read " + dir.File("none.xml") + ": No such file or directory\n");

  // The names that capabilities use stand for their EPSG codes.
  const Outcome forms =
      RunQxws({"axis", table, "urn:ogc:def:crs:EPSG::4326",
               "http://www.opengis.net/def/crs/EPSG/0/4326", "urn:ogc:def:crs:EPSG::3857"});
  EXPECT_EQ(forms.exitCode, 0) << forms.err;
  EXPECT_EQ(forms.out, "urn:ogc:def:crs:EPSG::4326: first axis north-south\n"
                       "http://www.opengis.net/def/crs/EPSG/0/4326: first axis north-south\n"
                       "urn:ogc:def:crs:EPSG::3857: first axis not north-south (or not in the "
                       "table)\n");
}

// The table that the build makes from PROJ's data, named explicitly (the
// installed tool finds it by itself; the package test shows that).
TEST(QxwsAxis, TheShippedTableAnswersInEveryNameForm) {
  // The table is looked for two levels above the test binary directory, under share/quorvex, so
  // this test holds only inside a build tree.
  const std::string table = std::string(QX_TEST_BINARY_DIR) + "/../../share/quorvex/CSYSInfo.xml";
  std::vector<std::string> args = {"axis", table};
  std::string expected;
  for (const auto& [code, north] : std::vector<std::pair<std::string, bool>>{
           {"4326", true}, {"3035", true}, {"3857", false}, {"32631", false}}) {
    // Each of the four codes is given in three name forms, so twelve codes follow the table and
    // twelve lines are expected, in the same order.
    for (const std::string& name : {"EPSG:" + code, "urn:ogc:def:crs:EPSG::" + code,
                                    "http://www.opengis.net/def/crs/EPSG/0/" + code}) {
      args.push_back(name);
      expected += name + (north ? ": first axis north-south\n"
                                : ": first axis not north-south (or not in the table)\n");
    }
  }
  const Outcome o = RunQxws(args);
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(o.out, expected);
}

TEST(QxwsCipher, EncryptAndDecryptFromFilesOrInput) {
  TempDir dir;
  const std::string key = dir.File("key");
  std::ofstream(key) << "0123456789ABCDEF\n";
  const std::string text = dir.File("text");
  std::ofstream(text) << "h\xc3\xa9llo\n";

  const Outcome fromFile = RunQxws({"encrypt", "--key-file", key, text});
  ASSERT_EQ(fromFile.exitCode, 0) << fromFile.err;
  // Cipher text is printed as groups of 16 hexadecimal digits with one newline after them, so
  // three groups make 3 * 16 + 1 = 49 characters.
  ASSERT_EQ(fromFile.out.size(), 3 * 16 + 1u) << fromFile.out; // 6 bytes, 3 blocks
  // Without --key-file, the first line of standard input is the key and the rest is the text.
  // Equal output from both runs shows that the same key and text always give the same cipher text.
  const Outcome fromInput = RunQxws({"encrypt"}, "0123456789ABCDEF\nh\xc3\xa9llo\n");
  EXPECT_EQ(fromInput.out, fromFile.out);

  const Outcome back = RunQxws({"decrypt", "-k", key}, fromFile.out);
  EXPECT_EQ(back.exitCode, 0) << back.err;
  EXPECT_EQ(back.out, "h\xc3\xa9llo\n");
  EXPECT_EQ(back.err, "");

  // A wrong key gives bytes that are not text: into a file or a pipe they
  // still go, with a word that the key is likely wrong (the terminal gets
  // none of them: see TerminalTest).
  const std::string wrongKey = dir.File("wrong-key");
  std::ofstream(wrongKey) << "FEDCBA9876543210\n";
  const Outcome wrong = RunQxws({"decrypt", "-k", wrongKey}, fromFile.out);
  // A wrong key is not a failure here: the exit code stays 0 and the bytes still reach standard
  // output, with only a warning on standard error.
  EXPECT_EQ(wrong.exitCode, 0);
  EXPECT_EQ(wrong.err, "qxws: the deciphered bytes are not printable text: the key is likely "
                       "wrong\n");
  EXPECT_FALSE(wrong.out.empty());

  struct Case {
    std::vector<std::string> args;
    std::string input;
    int exitCode;
    std::string err;
  } failures[] = {
      {{"encrypt"}, "short key\ntext\n", 1, "qxws: the key must be exactly 16 bytes long, not 9\n"},
      {{"decrypt", "--key-file", key},
       "12345",
       1,
       "qxws: the text is not cipher text: groups of 16 hexadecimal digits\n"},
      {{"encrypt"},
       "",
       2,
       "qxws encrypt: no key: give --key-file FILE or the key as the first line of the input\n"
       "Try 'qxws encrypt --help'.\n"},
      {{"encrypt", "--key-file", dir.File("none")},
       "",
       2,
       "qxws encrypt: cannot read the key file '" + dir.File("none") +
           "'\nTry 'qxws encrypt --help'.\n"},
  };
  // No failure writes anything to standard output. Exit 1 marks a bad key or bad cipher text, and
  // exit 2 marks a usage error, which ends with a pointer to the command's help. "short key" is 9
  // bytes long, which is why the message says "not 9".
  for (const auto& c : failures) {
    SCOPED_TRACE(c.err);
    const Outcome o = RunQxws(c.args, c.input);
    EXPECT_EQ(o.exitCode, c.exitCode);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, c.err);
  }
}

} // namespace
} // namespace qx::test
