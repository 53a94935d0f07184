// A host that never heard of the switches beyond the documented behaviour:
// no value under its key and no process default. A busy answer fails at once,
// nothing asks for compressed answers, a body goes to the caller's file as it
// was sent, and no answer is kept or revalidated. Then the same switches,
// turned on by the host, each work.

#include "ScopedHostSettings.h"
#include "TestServers.h"
#include "TransportTestSupport.h"

#include <quorvex/frame/HostDefaults.h>
#include <quorvex/xmldoc/QXXmlDocument.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace qx::test;

namespace {

// Every route that answers with a document uses this body, so a fetch that parses it counts as a
// success.
const char kXml[] = "<?xml version=\"1.0\"?><capabilities>42</capabilities>";

// One 503 answer that asks for no wait before a retry. It is served a single time (`times = 1`),
// so with {Busy(), Versioned()} a retried request is answered by the second route.
Route Busy() {
  Route route;
  route.path = "/svc";
  route.status = 503;
  route.headers = {{"Retry-After", "0"}};
  route.body = "busy\n";
  route.times = 1;
  return route;
}

// The document answer with both validators, an ETag of "v1" and a Last-Modified date. A kept
// answer can be revalidated from these, and the switched-on case expects the later request to
// carry If-None-Match "v1".
Route Versioned() {
  Route route = DocumentRoute("/svc", kXml);
  route.headers.push_back({"ETag", "\"v1\""});
  route.headers.push_back({"Last-Modified", "Tue, 14 Nov 2023 22:13:27 GMT"});
  return route;
}

// Host defaults are reset both before and after each test. A process default set in one test, such
// as RequestRetries, therefore never reaches the next one.
class NothingSetTest : public ServerTest {
protected:
  void SetUp() override {
    ServerTest::SetUp();
    QXResetHostDefaults();
  }
  void TearDown() override {
    QXResetHostDefaults();
    ServerTest::TearDown();
  }

  // Each call opens a new channel and deletes the parsed document. It returns false when either
  // the open or the fetch fails, so two calls are two separate exchanges.
  bool GetDocumentOnce() {
    auto web = Open();
    QXXmlDocument* document = nullptr;
    const bool ok = web && web->GetDocument(L"", document, nullptr, nullptr);
    delete document;
    return ok;
  }

  // The user's folders, where a cache of the user's own would go.
  TempDir home;
  // HOME and XDG_CACHE_HOME both point into `home`. A cache the library writes for the user can
  // then only land where the cache checks look.
  ScopedEnv homeVariable{"HOME", home.Path()};
  ScopedEnv cacheVariable{"XDG_CACHE_HOME", home.File("xdg-cache")};
  TempDir out;
};

// With RequestRetries unset, the 503 ends the exchange. The document route behind it is never
// asked for, and report code 3 carries the status.
TEST_F(NothingSetTest, ABusyAnswerFailsAtOnceWithItsStatus) {
  server->SetRoutes({Busy(), DocumentRoute("/svc", kXml)});
  auto web = Open();
  ASSERT_TRUE(web);
  WebCommunicate::eRequestStatus status = WebCommunicate::RequestSucceeded;
  EXPECT_FALSE(web->GetToFile(L"", Widen(out.File("answer.xml")).c_str(), nullptr, &status));
  EXPECT_EQ(WebCommunicate::RequestFailed, status);
  EXPECT_EQ(1u, server->Requests().size());
  const auto reports = Reports();
  ASSERT_EQ(1u, reports.size());
  EXPECT_EQ(3, reports[0].code);
  EXPECT_EQ(L"An error occurred connecting to the server.  HTTP status code is 503.",
            reports[0].text);
}

// Two bodies are labelled gzip, one really compressed and one plain. With AcceptCompression unset,
// each must reach the file byte for byte and no Accept-Encoding may be sent.
TEST_F(NothingSetTest, TheBodyIsWrittenAsSentWhateverItsLabel) {
  WriteFile(out.File("tiles.txt"), std::string(1200, 't'));
  // -k keeps tiles.txt so the plain case still has its file, and -n leaves the name and time out
  // of the compressed bytes.
  ASSERT_EQ(0, std::system(("gzip -kn9 " + out.File("tiles.txt")).c_str()));
  const struct {
    const char* name;
    std::string file;
  } cases[] = {{"gzip bytes labelled gzip", out.File("tiles.txt.gz")},
               {"plain bytes labelled gzip", out.File("tiles.txt")}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server->ClearLog();
    ClearReports();
    Route route;
    route.path = "/svc";
    route.headers = {{"Content-Type", "application/octet-stream"}, {"Content-Encoding", "gzip"}};
    route.bodyFile = c.file;
    server->SetRoutes({route});
    auto web = Open();
    ASSERT_TRUE(web);
    const std::string target = out.File("download");
    EXPECT_TRUE(web->GetToFile(L"", Widen(target).c_str(), nullptr, nullptr));
    EXPECT_EQ(ReadFile(c.file), ReadFile(target));
    const auto requests = server->Requests();
    ASSERT_EQ(1u, requests.size());
    EXPECT_FALSE(requests[0].Header("Accept-Encoding").has_value());
    EXPECT_TRUE(Reports().empty());
  }
}

// Both fetches go to the server unconditionally even though the answer carries validators. No file
// at all may appear under the user's folders.
TEST_F(NothingSetTest, NoAnswerIsKeptAndNoConditionAsked) {
  server->SetRoutes({Versioned()});
  ASSERT_TRUE(GetDocumentOnce());
  ASSERT_TRUE(GetDocumentOnce());
  const auto requests = server->Requests();
  ASSERT_EQ(2u, requests.size());
  for (const auto& request : requests) {
    EXPECT_FALSE(request.Header("If-None-Match").has_value());
    EXPECT_FALSE(request.Header("If-Modified-Since").has_value());
  }
  EXPECT_TRUE(FilesIn(home.Path()).empty());
}

// The lower-case "acceptcompression" is still taken. The first fetch is a 503 followed by a retry
// (two requests). The second is served from the kept answer after a revalidation (the third
// request, conditional on "v1").
TEST_F(NothingSetTest, TheHostsDefaultsSwitchEachOn) {
  ASSERT_TRUE(QXSetHostDefaultNumber(L"RequestRetries", 1));
  ASSERT_TRUE(QXSetHostDefaultNumber(L"acceptcompression", 1));
  ASSERT_TRUE(QXSetHostDefaultText(L"ResponseCache", L"default"));

  server->SetRoutes({Busy(), Versioned()});
  ASSERT_TRUE(GetDocumentOnce());
  EXPECT_EQ(2u, server->Requests().size());
  ASSERT_TRUE(GetDocumentOnce());
  const auto requests = server->Requests();
  ASSERT_EQ(3u, requests.size());
  EXPECT_TRUE(requests[0].Header("Accept-Encoding").has_value());
  EXPECT_EQ("\"v1\"", requests[2].Header("If-None-Match").value_or(""));
  // The cache lives under XDG_CACHE_HOME, which points into `home` for this fixture.
  EXPECT_FALSE(FilesIn(home.File("xdg-cache/quorvex-webserviceutil")).empty());
}

// A value under the host's key wins over the process default.
TEST_F(NothingSetTest, TheHostsKeyWinsOverItsDefaults) {
  // The process default asks for two retries, but the key's 0 wins. The 503 is therefore the only
  // request, and the null target does not matter since nothing succeeds.
  ASSERT_TRUE(QXSetHostDefaultNumber(L"RequestRetries", 2));
  ScopedHostSettings settings{RegDword("RequestRetries", 0)};
  server->SetRoutes({Busy(), DocumentRoute("/svc", kXml)});
  auto web = Open();
  ASSERT_TRUE(web);
  EXPECT_FALSE(web->GetToFile(L"", nullptr, nullptr, nullptr));
  EXPECT_EQ(1u, server->Requests().size());
}

// A name is taken only when it is known and set through the call of its kind, whatever its case.
// ResponseCache is text and the others here are numbers, and a null name is refused by both calls.
TEST(HostDefaults, OnlyKnownNamesOfTheirKindAreTaken) {
  const struct {
    const wchar_t* name;
    bool number;
    bool taken;
  } cases[] = {{L"AcceptCompression", true, true},
               {L"RequestRetries", true, true},
               {L"RETRYMAXWAIT", true, true},
               {L"ResponseCacheMaxMB", true, true},
               {L"ResponseCache", false, true},
               {L"ResponseCache", true, false},
               {L"AcceptCompression", false, false},
               {L"NoSuchSetting", true, false},
               {L"NoSuchSetting", false, false},
               {nullptr, true, false},
               {nullptr, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << (c.name ? c.name : L"(null)") << " " << (c.number ? "number" : "text"));
    const int taken =
        c.number ? QXSetHostDefaultNumber(c.name, 1) : QXSetHostDefaultText(c.name, L"x");
    EXPECT_EQ(c.taken ? 1 : 0, taken);
  }
  // A null text for a known text name is still taken. The reset afterwards keeps this test's
  // values out of later ones.
  EXPECT_TRUE(QXSetHostDefaultText(L"ResponseCache", nullptr));
  QXResetHostDefaults();
}

} // namespace
