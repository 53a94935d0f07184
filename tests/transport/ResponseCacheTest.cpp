// GetDocument through the response cache against the scripted server: the
// kept answer's validators go out, a 304 serves the kept copy, a 200
// replaces it, and what may not or cannot be served never is.

#include "ScopedHostSettings.h"
#include "TestServers.h"
#include "TransportTestSupport.h"

#include "transport/ResponseCache.h"

#include <quorvex/xmldoc/QXXmlDocument.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <sys/stat.h>

using namespace qx::test;
namespace fs = std::filesystem;

namespace {

// Puts `text` alone inside the root element, so Fetch, which returns the root's text, gives back
// exactly `text`.
std::string Doc(const std::string& text) {
  return "<?xml version=\"1.0\"?><answer>" + text + "</answer>";
}

// 200 with the document and the given validators.
Route Fresh(const std::string& text, HeaderList validators, const std::string& path = "/svc") {
  Route route;
  route.path = path;
  route.headers = {{"Content-Type", "text/xml"}};
  // Validators are appended after Content-Type, so headers[0] is always the Content-Type entry,
  // which AKeptAnswerMeetsTheChecksOfAFreshOne overwrites through that index.
  for (auto& header : validators)
    route.headers.push_back(std::move(header));
  route.body = Doc(text);
  return route;
}

// 304 to a request that carries `header` with `value`.
Route NotModified(const std::string& header, const std::string& value,
                  const std::string& path = "/svc") {
  Route route;
  route.path = path;
  route.status = 304;
  // The route matches only a request whose header equals the value exactly. The tests list it
  // before the matching 200 route, so a request without the validator falls through to the full
  // answer.
  route.headersEqual = {{header, value}};
  // A 304 carries no body, so no Content-Type is sent either.
  route.noContentType = true;
  return route;
}

class ResponseCacheTest : public ServerTest {
protected:
  TempDir home;
  // Only a path inside the per-test home; it is not created here.
  // AnEmptyFolderSettingTurnsTheCacheOff relies on it staying absent when the cache is off.
  std::string folder = home.File("cache");
  // With retries at zero the server log holds one request per fetch, which the request counts in
  // these tests depend on.
  ScopedHostSettings settings{RegText("ResponseCache", folder), RegDword("RequestRetries", 0)};

  // The answer's text through GetDocument on a new object; "" on failure.
  std::string Fetch(const std::string& path = "/svc") {
    // A new object per call, so nothing held in memory links two fetches; only the on-disk cache
    // can.
    auto web = Open(path);
    if (!web) return {};
    QXXmlDocument* raw = nullptr;
    // Starts as RequestFailed so the expectation below proves GetDocument set the status itself.
    WebCommunicate::eRequestStatus status = WebCommunicate::RequestFailed;
    if (!web->GetDocument(L"?REQUEST=GetCapabilities", raw, nullptr, &status)) return {};
    std::unique_ptr<QXXmlDocument> document(raw);
    EXPECT_EQ(WebCommunicate::RequestSucceeded, status);
    QXXmlNode* node = nullptr;
    if (!document->GetDocumentElement(node) || !node) return {};
    // The element returned by GetDocumentElement is the caller's to free, as is the document.
    std::unique_ptr<QXXmlNode> owned(node);
    std::wstring text;
    node->GetText(text);
    // Copies each wide character into a char, which is why the answer texts in these tests stay
    // ASCII.
    return std::string(text.begin(), text.end());
  }

  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    // directory_iterator throws on a missing folder, and an absent folder simply means nothing is
    // kept.
    if (!fs::exists(folder)) return names;
    for (const auto& entry : fs::directory_iterator(folder))
      names.push_back(entry.path().string());
    return names;
  }

  std::optional<std::string> LastRequestHeader(const std::string& name) const {
    const auto requests = server->Requests();
    // nullopt both when nothing was logged and when the header was absent, so EXPECT_FALSE on it
    // covers either case.
    return requests.empty() ? std::nullopt : requests.back().Header(name);
  }
};

// With nothing kept yet, the first request goes out without a validator and gets the 200 route.
TEST_F(ResponseCacheTest, AnUnchangedAnswerIsServedFromTheCacheAfter304) {
  server->SetRoutes({NotModified("If-None-Match", "\"v1\""), Fresh("one", {{"ETag", "\"v1\""}})});
  EXPECT_EQ("one", Fetch());
  EXPECT_FALSE(LastRequestHeader("If-None-Match"));
  ASSERT_EQ(1u, Entries().size());
  // Kept for the owner alone, in a folder of the owner alone.
  struct stat info {};
  ASSERT_EQ(0, ::stat(Entries()[0].c_str(), &info));
  // Only the permission bits are compared: 0600 means read and write for the owner, with nothing
  // for group or others.
  EXPECT_EQ(0600u, info.st_mode & 0777);
  ASSERT_EQ(0, ::stat(folder.c_str(), &info));
  EXPECT_EQ(0700u, info.st_mode & 0777);

  // Clears the log so the request count below sees the second fetch alone.
  server->ClearLog();
  EXPECT_EQ("one", Fetch());
  EXPECT_EQ("\"v1\"", LastRequestHeader("If-None-Match"));
  // One request in all: the 304 is answered from the kept copy, with no second full fetch.
  EXPECT_EQ(1u, server->Requests().size());
  EXPECT_TRUE(Reports().empty());
}

TEST_F(ResponseCacheTest, ANewAnswerReplacesTheKeptOne) {
  server->SetRoutes({NotModified("If-None-Match", "\"v1\""), Fresh("one", {{"ETag", "\"v1\""}})});
  EXPECT_EQ("one", Fetch());
  // The server now answers 304 only to "v2", so the offered "v1" gets a full 200 with the new
  // body.
  server->SetRoutes({NotModified("If-None-Match", "\"v2\""), Fresh("two", {{"ETag", "\"v2\""}})});
  EXPECT_EQ("two", Fetch());
  // The second fetch still offered the old validator; the third below shows the new one replaced
  // it.
  EXPECT_EQ("\"v1\"", LastRequestHeader("If-None-Match"));
  EXPECT_EQ("two", Fetch());
  EXPECT_EQ("\"v2\"", LastRequestHeader("If-None-Match"));
  // Still one entry: the new answer overwrote the kept one for the same URL instead of being added
  // beside it.
  EXPECT_EQ(1u, Entries().size());
}

TEST_F(ResponseCacheTest, LastModifiedAloneIsAskedWithIfModifiedSince) {
  const std::string date = "Tue, 14 Nov 2023 22:13:20 GMT";
  server->SetRoutes(
      {NotModified("If-Modified-Since", date), Fresh("dated", {{"Last-Modified", date}})});
  EXPECT_EQ("dated", Fetch());
  EXPECT_EQ("dated", Fetch());
  // The Last-Modified value goes back unchanged as If-Modified-Since, and it matches the 304 route
  // only because it is byte for byte the same.
  EXPECT_EQ(date, LastRequestHeader("If-Modified-Since"));
  // With no ETag kept, no If-None-Match is invented.
  EXPECT_FALSE(LastRequestHeader("If-None-Match"));
}

// A kept answer served after a 304 passes the checks a fresh one passes,
// with the same outcome and the same reports.
TEST_F(ResponseCacheTest, AKeptAnswerMeetsTheChecksOfAFreshOne) {
  struct Outcome {
    bool ok;
    WebCommunicate::eRequestStatus status;
    std::vector<std::pair<int, std::wstring>> reports;
    // The defaulted == compares result, status and every report, so any difference between the
    // fresh and the kept outcome fails the case.
    bool operator==(const Outcome&) const = default;
  };
  const auto fetch = [](ResponseValidator validator) {
    auto web = Open();
    web->SetResponseValidator(validator);
    QXXmlDocument* raw = nullptr;
    Outcome outcome{false, WebCommunicate::RequestFailed, {}};
    outcome.ok = web->GetDocument(L"?REQUEST=GetCapabilities", raw, nullptr, &outcome.status);
    // raw is null after a failed fetch, and deleting null does nothing.
    delete raw;
    for (const auto& report : Reports())
      outcome.reports.emplace_back(report.code, report.text);
    // Cleared so each fetch's reports are compared on their own.
    ClearReports();
    return outcome;
  };
  // A service exception that means the user may not see the layer.
  const ResponseValidator refuse = [](QXXmlDocument* document, bool& accessDenied) {
    QXXmlNode* root = nullptr;
    std::unique_ptr<QXXmlNode> owned;
    // A document without a root leaves owned empty, so the name stays empty and the document is
    // accepted.
    if (document->GetDocumentElement(root) && root) owned.reset(root);
    std::wstring name;
    if (owned) owned->GetName(name);
    // Sets accessDenied and refuses only when the root is named ServiceExceptionReport.
    accessDenied = name == L"ServiceExceptionReport";
    return accessDenied;
  };
  const struct {
    const char* name;
    std::string contentType;
    std::string body;
    ResponseValidator validator;
    bool ok;
    bool reported; // the validator reports its own findings
  } cases[] = {
      {"a document", "text/xml", Doc("kept"), nullptr, true, false},
      {"an HTML page sent as XML", "text/xml",
       "<!DOCTYPE html><html><body>Down for maintenance<br></body></html>", nullptr, false, true},
      {"a foreign format", "text/plain", "plain words, not a document", nullptr, false, true},
      {"a refusal the validator finds", "text/xml",
       "<?xml version=\"1.0\"?><ServiceExceptionReport><ServiceException>denied"
       "</ServiceException></ServiceExceptionReport>",
       refuse, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new cache folder per case, since every case uses the same ETag and URL and would otherwise
    // find the previous case's body.
    TempDir again;
    ScopedHostSettings fresh{RegText("ResponseCache", again.File("cache"))};
    Route answer = Fresh("", {{"ETag", "\"k\""}});
    answer.headers[0].second = c.contentType;
    // Replaces the whole body, so the Doc("") that Fresh wrote is discarded.
    answer.body = c.body;
    server->SetRoutes({NotModified("If-None-Match", "\"k\""), answer});
    const Outcome first = fetch(c.validator);
    EXPECT_EQ(c.ok, first.ok);
    EXPECT_EQ(c.reported, !first.reports.empty());
    server->ClearLog();
    const Outcome kept = fetch(c.validator);
    // Even an answer that failed the checks was kept: the second request carries its validator,
    // and the 304 replays the kept body through the same checks.
    EXPECT_EQ("\"k\"", LastRequestHeader("If-None-Match"));
    EXPECT_TRUE(first == kept);
  }
}

// Whoever keeps temporary files finds a kept answer there as they find a
// fresh one.
TEST_F(ResponseCacheTest, AKeptAnswerIsInTheTemporaryFileASwitchKeeps) {
  // This setting adds PreserveWMSTempFiles = 1 and repeats the fixture's folder, so the cache
  // stays on while temporary files are kept.
  ScopedHostSettings keep{RegText("ResponseCache", folder), RegDword("PreserveWMSTempFiles", 1)};
  TempDir temp;
  ScopedEnv tmpdir("TMPDIR", temp.Path());
  server->SetRoutes({NotModified("If-None-Match", "\"v1\""), Fresh("one", {{"ETag", "\"v1\""}})});
  EXPECT_EQ("one", Fetch());
  EXPECT_EQ("one", Fetch());
  EXPECT_EQ("\"v1\"", LastRequestHeader("If-None-Match"));
  const auto files = FilesIn(temp.Path());
  // Two files: one from the fresh answer and one written from the kept copy after the 304.
  ASSERT_EQ(2u, files.size());
  for (const auto& name : files)
    EXPECT_EQ(Doc("one"), ReadFile(temp.File(name)));
}

TEST_F(ResponseCacheTest, AnswersThatMayNotBeKeptAreNot) {
  const struct {
    const char* name;
    HeaderList headers;
  } cases[] = {
      {"no-store", {{"ETag", "\"v1\""}, {"Cache-Control", "private, no-store"}}},
      {"vary on everything", {{"ETag", "\"v1\""}, {"Vary", "*"}}},
      {"no validator", {{"Cache-Control", "max-age=3600"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture's folder is shared by the cases, but since none of them is ever written, the
    // emptiness check still holds for each.
    server->SetRoutes({NotModified("If-None-Match", "\"v1\""), Fresh("one", c.headers)});
    EXPECT_EQ("one", Fetch());
    EXPECT_EQ("one", Fetch());
    // Nothing was kept, so even the second fetch offers no validator.
    EXPECT_FALSE(LastRequestHeader("If-None-Match"));
    EXPECT_TRUE(Entries().empty());
  }
}

TEST_F(ResponseCacheTest, AnotherUsersAnswerIsNeverOffered) {
  // alice's answer is "a"/"va"; bob's is "b"/"vb". Each 304 only to its user.
  const auto basic = [](const char* text) { return std::string("Basic ") + text; };
  Route aliceSame = NotModified("If-None-Match", "\"va\"");
  // A 304 needs both the user's validator and that user's credentials, so one user's validator
  // never earns a 304 for the other.
  aliceSame.headersEqual.push_back({"Authorization", basic("YWxpY2U6cHc=")}); // alice:pw
  Route bobSame = NotModified("If-None-Match", "\"vb\"");
  bobSame.headersEqual.push_back({"Authorization", basic("Ym9iOnB3")}); // bob:pw
  Route bob = Fresh("b", {{"ETag", "\"vb\""}});
  // This 200 answers only requests already carrying the second user's credentials; every other
  // request falls to the last route, which demands Basic credentials for the first user.
  bob.headersEqual = {{"Authorization", basic("Ym9iOnB3")}};
  Route alice = Fresh("a", {{"ETag", "\"va\""}});
  alice.auth = Route::Auth{"Basic", "alice", "pw"};
  server->SetRoutes({aliceSame, bobSame, bob, alice});
  user.giveCredentials = true;
  user.password = "pw";

  user.userName = "alice";
  EXPECT_EQ("a", Fetch());
  user.userName = "bob";
  server->ClearLog();
  EXPECT_EQ("b", Fetch());
  // The second user's requests, including any challenge round, never carried the first user's
  // validator, although an entry for the same URL was already kept.
  for (const auto& request : server->Requests())
    EXPECT_FALSE(request.Header("If-None-Match")) << request.target;
  // Two entries for one URL: answers are kept per user.
  EXPECT_EQ(2u, Entries().size());

  // Each user's next fetch offers that user's validator only.
  for (const char* name : {"alice", "bob"}) {
    SCOPED_TRACE(name);
    user.userName = name;
    server->ClearLog();
    EXPECT_EQ(name == std::string("alice") ? "a" : "b", Fetch());
    EXPECT_EQ(name == std::string("alice") ? "\"va\"" : "\"vb\"",
              LastRequestHeader("If-None-Match"));
  }
}

TEST_F(ResponseCacheTest, ADamagedEntryIsAMissNeverAFailure) {
  const struct {
    const char* name;
    void (*damage)(const std::string& path);
  } cases[] = {
      {"truncated",
       [](const std::string& path) { fs::resize_file(path, fs::file_size(path) - 5); }},
      {"a byte changed",
       [](const std::string& path) {
         std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
         // Overwrites one byte 12 bytes before the end, inside the kept data.
         f.seekp(-12, std::ios::end);
         f.put('X');
       }},
      {"not a cache file",
       [](const std::string& path) { std::ofstream(path, std::ios::trunc) << "garbage\n\n"; }},
      {"vanished", [](const std::string& path) { fs::remove(path); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClearReports();
    // After the previous case the entry is whole again, so this first fetch may be served from it;
    // either way it yields "one" and leaves exactly one entry.
    server->SetRoutes({NotModified("If-None-Match", "\"v1\""), Fresh("one", {{"ETag", "\"v1\""}})});
    ASSERT_EQ("one", Fetch());
    ASSERT_EQ(1u, Entries().size());
    c.damage(Entries()[0]);
    server->ClearLog();
    EXPECT_EQ("one", Fetch());
    // The damaged entry counts as absent: no validator goes out, and the full answer is fetched.
    EXPECT_FALSE(LastRequestHeader("If-None-Match"));
    // A damaged entry files no report; it is handled like a plain miss.
    EXPECT_TRUE(Reports().empty());
    // Kept whole again: the next fetch is served from it.
    EXPECT_EQ("one", Fetch());
    EXPECT_EQ("\"v1\"", LastRequestHeader("If-None-Match"));
  }
}

TEST_F(ResponseCacheTest, OnlyGetDocumentUsesTheCache) {
  server->SetRoutes({NotModified("If-None-Match", "\"v1\""), Fresh("one", {{"ETag", "\"v1\""}})});
  auto web = Open();
  ASSERT_TRUE(web);
  TempDir out;
  // Fetching to a file leaves no entry; only GetDocument writes to the cache.
  EXPECT_TRUE(web->GetToFile(L"", Widen(out.File("a.xml")).c_str(), nullptr, nullptr));
  EXPECT_TRUE(Entries().empty());
  // A caller's own conditions or credentials bypass it.
  QXXmlDocument* document = nullptr;
  // A caller-supplied header makes GetDocument skip the cache, so nothing is stored even though
  // the answer has an ETag.
  EXPECT_TRUE(web->GetDocument(L"", document, L"Cookie: session=1\r\n", nullptr));
  delete document;
  EXPECT_TRUE(Entries().empty());
}

TEST_F(ResponseCacheTest, AnEmptyFolderSettingTurnsTheCacheOff) {
  // An empty folder setting overrides the fixture's folder and turns the cache off.
  ScopedHostSettings off{RegText("ResponseCache", "")};
  server->SetRoutes({NotModified("If-None-Match", "\"v1\""), Fresh("one", {{"ETag", "\"v1\""}})});
  EXPECT_EQ("one", Fetch());
  EXPECT_EQ("one", Fetch());
  EXPECT_FALSE(LastRequestHeader("If-None-Match"));
  // With the cache off, its folder is never created.
  EXPECT_FALSE(fs::exists(folder));
}

TEST_F(ResponseCacheTest, TheLeastRecentlyUsedGoFirstWithinTheBound) {
  ScopedHostSettings small{RegText("ResponseCache", folder), RegDword("ResponseCacheMaxMB", 1)};
  // Sized so two entries fit under the 1 MiB bound and three do not: 3 × 400 KiB = 1200 KiB
  // exceeds 1024 KiB, while 2 × 400 KiB = 800 KiB leaves room for headers.
  const std::string big(400 * 1024, 'x');
  std::vector<Route> routes;
  for (const char* name : {"a", "b", "c"}) {
    const std::string path = std::string("/") + name;
    routes.push_back(NotModified("If-None-Match", std::string("\"") + name + "\"", path));
    // The padding sits inside an XML comment, so the root text, and therefore Fetch, is still just
    // the name.
    routes.push_back(Fresh(name + std::string("<!--") + big + "-->",
                           {{"ETag", std::string("\"") + name + "\""}}, path));
  }
  server->SetRoutes(routes);
  EXPECT_EQ("a", Fetch("/a"));
  EXPECT_EQ("b", Fetch("/b"));
  EXPECT_EQ("a", Fetch("/a")); // a is now used after b
  EXPECT_EQ("c", Fetch("/c")); // three do not fit: b goes
  std::uintmax_t total = 0;
  for (const auto& path : Entries())
    total += fs::file_size(path);
  // The kept files together stay within the 1 MiB (1 << 20 = 1,048,576 bytes) bound.
  EXPECT_LE(total, 1u << 20);
  EXPECT_EQ(2u, Entries().size());
  server->ClearLog();
  EXPECT_EQ("a", Fetch("/a"));
  EXPECT_EQ("\"a\"", LastRequestHeader("If-None-Match"));
  EXPECT_EQ("b", Fetch("/b"));
  // b was evicted, so its fetch offers no validator.
  EXPECT_FALSE(LastRequestHeader("If-None-Match"));
}

TEST(ResponseCacheFolder, AFolderOthersMayWriteIsNotUsed) {
  TempDir dir;
  const std::string shared = dir.File("shared");
  fs::create_directory(shared);
  ::chmod(shared.c_str(), 0777);
  EXPECT_FALSE(qx::transport::ResponseCache::Open(shared, 1 << 20));
  // A relative path is refused as well.
  EXPECT_FALSE(qx::transport::ResponseCache::Open("relative/folder", 1 << 20));
  // The link is made before its target exists. Open on "made" succeeds, so Open creates a missing
  // folder; after that the link points at a real folder and is still refused.
  fs::create_directory_symlink(dir.File("made"), dir.File("link"));
  EXPECT_TRUE(qx::transport::ResponseCache::Open(dir.File("made"), 1 << 20));
  EXPECT_FALSE(qx::transport::ResponseCache::Open(dir.File("link"), 1 << 20));
}

} // namespace

namespace {

// A folder swapped for a link once the cache has it open: entries go on
// going to the folder that was checked, never through the link.
TEST(ResponseCacheFolder, TheCheckedFolderIsKeptNotItsName) {
  TempDir dir;
  const std::string folder = dir.File("cache");
  const auto cache = qx::transport::ResponseCache::Open(folder, 1 << 20);
  ASSERT_TRUE(cache);
  // The checked folder is renamed and a link to another folder takes its old name, so a Store that
  // resolved the name again would land elsewhere.
  fs::rename(folder, dir.File("checked"));
  fs::create_directory(dir.File("elsewhere"));
  fs::create_directory_symlink(dir.File("elsewhere"), folder);
  qx::test::WriteFile(dir.File("body"), "<a/>");
  qx::transport::CacheEntry head;
  head.url = "http://127.0.0.1/a";
  head.etag = "\"1\"";
  ASSERT_TRUE(cache->Store(head, dir.File("body")));
  // The entry landed in the renamed folder that Open checked.
  EXPECT_EQ(1u, FilesIn(dir.File("checked")).size());
  EXPECT_TRUE(FilesIn(dir.File("elsewhere")).empty());
  EXPECT_EQ(1u, cache->List().size());
  // Clear returns the number of entries it removed, here the one just stored.
  EXPECT_EQ(1, cache->Clear());
}

// An answer that came over a certificate the user accepted for this run is
// not kept for later runs; one over a trusted certificate is.
TEST(ResponseCacheTls, NothingFetchedUnderProtestIsKept) {
  const TrustTestCa trust;
  const struct {
    const char* name;
    TlsCert cert;
    bool kept;
  } cases[] = {{"trusted", TlsCert::Good, true},
               {"accepted by the user", TlsCert::SelfSigned, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestHttpServer server(c.cert);
    server.SetRoutes({Fresh("x", {{"ETag", "\"1\""}})});
    TempDir home;
    const ScopedHostSettings settings{RegText("ResponseCache", home.File("cache"))};
    ScriptedUser user;
    // The scripted user accepts the certificate, so the self-signed case still fetches; only
    // keeping differs.
    user.trustCertificate = true;
    for (int round = 0; round < 2; ++round) {
      // A new object each round, so only a kept entry can link the two rounds.
      WebCommunicatePtr web(WebCommunicate::Create(server.WUrl("/svc").c_str(), nullptr, true));
      ASSERT_TRUE(web);
      QXXmlDocument* document = nullptr;
      EXPECT_TRUE(web->GetDocument(L"", document, nullptr, nullptr));
      delete document;
    }
    EXPECT_EQ(c.kept, !FilesIn(home.File("cache")).empty());
    const auto requests = server.Requests();
    ASSERT_EQ(2u, requests.size());
    // The second round offers the ETag only when the first answer was kept.
    EXPECT_EQ(c.kept, requests[1].Header("If-None-Match").has_value());
  }
}

} // namespace
