// qxws xls against the location-services test server.

#include "LocationServer.h"
#include "QxwsRunner.h"
#include "TestServers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace qx::test {
namespace {

// Canned answer with two addresses; the geocode case expects both, one per line, in this order.
const char* const kGeocodeAnswer =
    "<xls:GeocodeResponse><xls:GeocodeResponseList numberOfGeocodedAddresses=\"2\">"
    "<xls:GeocodedAddress><xls:Address><xls:freeFormAddress>Grand-Place 1, Brussels"
    "</xls:freeFormAddress></xls:Address></xls:GeocodedAddress>"
    "<xls:GeocodedAddress><xls:Address><xls:freeFormAddress>Grote Markt 1, Brussel"
    "</xls:freeFormAddress></xls:Address></xls:GeocodedAddress>"
    "</xls:GeocodeResponseList></xls:GeocodeResponse>";

class QxwsXls : public ::testing::Test {
protected:
  // A constructor rather than SetUpTestSuite, so each test gets its own server, password files and
  // URL.
  QxwsXls() {
    // The "right" file holds this password plus a newline. The auth case with it expects success,
    // so the newline is not taken as part of the password.
    server.AddUser("ann", "s3cret");
    server.AnswerMethod("Geocode", LocationServer::XlsAnswer(kGeocodeAnswer));
    // The version "4.01" is expected on output as "4.1".
    server.SetVersionInfo(
        "<VersionInfo><Service>LocationUtility</Service><Version>4.01</Version></VersionInfo>");
    // DistanceUnit's description is empty, and its expected line carries no parenthesized part.
    server.SetPayloadConstraints(
        "<?xml version=\"1.0\"?><PayloadConstraints>"
        "<Constraint ID=\"MaxDistance\" value=\"150\" description=\"Longest route\"/>"
        "<Constraint ID=\"DistanceUnit\" value=\"kilometer\" description=\"\"/>"
        "</PayloadConstraints>");
    std::ofstream(dir.File("right")) << "s3cret\n";
    std::ofstream(dir.File("wrong")) << "guess\n";
    url = server.Http().Url("/ols");
  }

  LocationServer server;
  TempDir dir;
  std::string url;
};

TEST_F(QxwsXls, CommandsAndTheirFailures) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string out;
    // An empty err matches any stderr through find, so the check at 238 then demands stderr be
    // exactly empty.
    std::string err; // found in standard error
  } cases[] = {
      {{"version", "URL"}, 0, "LocationUtility 4.1\n", ""},
      {{"constraints", "URL", "MaxDistance", "DistanceUnit"},
       0,
       "MaxDistance = 150  (Longest route)\nDistanceUnit = kilometer\n",
       ""},
      {{"constraints", "URL", "Nothing"}, 1, "Nothing: not published\n", ""},
      {{"auth", "URL", "--user", "ann", "--password-file", "RIGHT"}, 0, "ann was accepted\n", ""},
      {{"auth", "URL", "--user", "bob", "--password-file", "WRONG"},
       1,
       "",
       "An error occurred connecting to the server.  HTTP status code is 403"},
      {{"geocode", "URL", "Grand-Place", "--user", "ann", "--password-file", "RIGHT"},
       0,
       "Grand-Place 1, Brussels\nGrote Markt 1, Brussel\n",
       ""},
      {{"geocode", "URL", "Grand-Place", "--user", "ann", "--password-file", "WRONG"},
       1,
       "",
       "The Orvanta server failed to authenticate the specified User ID and Password."},
      {{"geocode", "URL", "--user", "ann", "--password-file", "RIGHT"},
       2,
       "",
       "qxws xls: missing the ADDRESS to look up"},
      {{"auth", "URL"}, 2, "", "qxws xls: --user NAME is needed"},
      {{"fly", "URL"}, 2, "", "qxws xls: unknown action 'fly'"},
  };
  // Each case is copied, so substituting the placeholders leaves the table unchanged.
  for (auto c : cases) {
    std::string shown;
    for (auto& a : c.args) {
      // The trace label is built from the placeholder text, before substitution, so it stays short
      // and stable.
      shown += a + " ";
      if (a == "URL") a = url;
      if (a == "RIGHT") a = dir.File("right");
      if (a == "WRONG") a = dir.File("wrong");
    }
    SCOPED_TRACE(shown);
    // Every action goes through the "xls" subcommand, placed first.
    std::vector<std::string> args = {"xls"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome o = RunQxws(args);
    EXPECT_EQ(o.exitCode, c.exitCode);
    EXPECT_EQ(o.out, c.out);
    EXPECT_NE(o.err.find(c.err), std::string::npos) << o.err;
    if (c.err.empty()) {
      EXPECT_EQ(o.err, "");
    }
  }
  // The geocoding request went out as an XLS envelope with the credentials.
  bool sawRequest = false;
  // Any one logged POST whose body start names the Geocode method and the client "ann" is enough.
  for (const auto& r : server.Http().Requests())
    if (r.method == "POST" && r.bodyStart.find("methodName=\"Geocode\"") != std::string::npos &&
        r.bodyStart.find("clientName=\"ann\"") != std::string::npos)
      sawRequest = true;
  EXPECT_TRUE(sawRequest);
}

// An answer that holds no address that can be read is a failure, not an
// empty success; a server's text in an address cannot steer the terminal.
TEST_F(QxwsXls, GeocodeAnswersWithoutAddressesFail) {
  // Each case pairs a server answer with the exact output and stderr expected.
  const struct {
    const char* label;
    std::string answer;
    int exitCode;
    std::string out;
    std::string err;
  } cases[] = {
      {"no address",
       "<xls:GeocodeResponse><xls:GeocodeResponseList numberOfGeocodedAddresses=\"0\"/>"
       "</xls:GeocodeResponse>",
       1, "", "qxws: the answer holds no address that can be read\n"},
      {"empty address",
       "<xls:GeocodeResponse><xls:GeocodeResponseList><xls:GeocodedAddress><xls:Address>"
       "<xls:freeFormAddress/></xls:Address></xls:GeocodedAddress></xls:GeocodeResponseList>"
       "</xls:GeocodeResponse>",
       1, "", "qxws: the answer holds no address that can be read\n"},
      {"hostile address",
       "<xls:GeocodeResponse><xls:GeocodeResponseList><xls:GeocodedAddress><xls:Address>"
       "<xls:freeFormAddress>Main &#x9b;2J Street</xls:freeFormAddress></xls:Address>"
       "</xls:GeocodedAddress></xls:GeocodeResponseList></xls:GeocodeResponse>",
       0, "Main \\x9b2J Street\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case gets its own server, so one case's canned answer cannot serve another.
    LocationServer own;
    own.AddUser("ann", "s3cret");
    own.AnswerMethod("Geocode", LocationServer::XlsAnswer(c.answer));
    const Outcome o = RunQxws({"xls", "geocode", own.Http().Url("/ols"), "Grand-Place", "--user",
                               "ann", "--password-file", dir.File("right")});
    // The character reference must come out as escaped text with exit 0, while both empty answers
    // fail with 1.
    EXPECT_EQ(o.exitCode, c.exitCode);
    EXPECT_EQ(o.out, c.out);
    // Unlike the first test, stderr is compared exactly here, including the trailing newline.
    EXPECT_EQ(o.err, c.err);
  }
}

} // namespace
} // namespace qx::test
