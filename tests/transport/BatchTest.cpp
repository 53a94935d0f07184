// WebBatch against the scripted server: one result per item, files replaced
// only by whole bodies, the per-host connection bound, one prompt per host
// and realm, a busy host's pause that holds back no other host, a cancel
// that leaves no part file, and two threads each running a batch.

#include "NginxTlsSites.h"
#include "ScopedHostSettings.h"
#include "TransportTestSupport.h"

#include <quorvex/platform/Internet.h>
#include <quorvex/platform/ProgressHandler.h>
#include <quorvex/transport/WebBatch.h>

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace qx::test {
namespace {

// WebBatch objects are freed through Release, so this deleter calls it in place of delete.
struct ReleaseBatch {
  void operator()(WebBatch* batch) const { batch->Release(); }
};
using BatchPtr = std::unique_ptr<WebBatch, ReleaseBatch>;

// Widens each byte on its own, which converts only ASCII text as intended, unlike Widen, which
// decodes UTF-8.
std::wstring Wide(const std::string& text) {
  return {text.begin(), text.end()};
}

// GetBody gives null for an item whose body went to a file, and then this returns an empty string.
std::string Body(const WebBatch& batch, std::size_t index) {
  std::size_t length = 0;
  const char* body = batch.GetBody(index, &length);
  return body ? std::string(body, length) : std::string();
}

Route Tile(const std::string& path, const std::string& body) {
  Route route;
  route.path = path;
  route.body = body;
  route.headers = {{"Content-Type", "image/png"}};
  return route;
}

using BatchTest = ServerTest;

TEST_F(BatchTest, EachItemGetsItsResultAndOnlyWholeBodiesReachFiles) {
  std::vector<Route> routes;
  for (int i = 0; i < 20; ++i)
    routes.push_back(Tile("/tile/" + std::to_string(i), "tile " + std::to_string(i)));
  routes.push_back(Tile("/memory", "kept in memory"));
  Route missing;
  missing.path = "/missing";
  missing.status = 404;
  missing.body = "not here";
  routes.push_back(missing);
  // 200000 bytes of which the server sends only 1000 before closing, so the item ends short of its
  // length.
  Route cut = Tile("/cut", std::string(200000, 'x'));
  cut.dropAfterBytes = 1000;
  routes.push_back(cut);
  server->SetRoutes(routes);

  TempDir dir;
  // An existing file at the cut item's target shows that a failed download leaves the earlier
  // contents in place.
  WriteFile(dir.File("cut.png"), "the earlier file");
  BatchPtr batch(WebBatch::Create(nullptr));
  ASSERT_TRUE(batch);
  for (int i = 0; i < 20; ++i) {
    const auto file = Wide(dir.File(std::to_string(i) + ".png"));
    ASSERT_EQ(batch->Add(server->WUrl("/tile/" + std::to_string(i)).c_str(), file.c_str()),
              static_cast<std::size_t>(i));
  }
  const std::size_t memory = batch->Add(server->WUrl("/memory").c_str(), nullptr);
  const auto missingFile = Wide(dir.File("missing.png"));
  const std::size_t notFound = batch->Add(server->WUrl("/missing").c_str(), missingFile.c_str());
  const auto cutFile = Wide(dir.File("cut.png"));
  const std::size_t cutShort = batch->Add(server->WUrl("/cut").c_str(), cutFile.c_str());
  // Indices follow the order of Add: tiles 0 to 19, memory 20, notFound 21, cutShort 22 and
  // badScheme 23, for 24 items, so GetResult(24) is past the end.
  const std::size_t badScheme = batch->Add(L"ftp://127.0.0.1/x", nullptr);

  // Run reports false because some items failed, even though every tile succeeded.
  EXPECT_FALSE(batch->Run());
  ASSERT_EQ(batch->GetCount(), 24u);
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    const WebBatchResult* result = batch->GetResult(static_cast<std::size_t>(i));
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(result->succeeded);
    EXPECT_EQ(result->httpStatus, 200u);
    EXPECT_EQ(result->systemCode, 0u);
    EXPECT_EQ(result->report, L"");
    const std::string expected = "tile " + std::to_string(i);
    EXPECT_EQ(result->bytes, expected.size());
    EXPECT_EQ(ReadFile(dir.File(std::to_string(i) + ".png")), expected);
    // An item saved to a file keeps no body in memory.
    EXPECT_EQ(batch->GetBody(static_cast<std::size_t>(i), nullptr), nullptr);
  }
  EXPECT_TRUE(batch->GetResult(memory)->succeeded);
  EXPECT_EQ(Body(*batch, memory), "kept in memory");

  const WebBatchResult* missed = batch->GetResult(notFound);
  EXPECT_FALSE(missed->succeeded);
  EXPECT_EQ(missed->httpStatus, 404u);
  EXPECT_EQ(missed->systemCode, 0u);
  EXPECT_EQ(missed->report,
            L"An error occurred connecting to the server.  HTTP status code is 404.");

  const WebBatchResult* cutResult = batch->GetResult(cutShort);
  EXPECT_FALSE(cutResult->succeeded);
  EXPECT_EQ(cutResult->httpStatus, 200u);
  EXPECT_NE(cutResult->systemCode, 0u);
  EXPECT_NE(cutResult->report.find(server->WUrl("/cut")), std::wstring::npos) << cutResult->report;
  EXPECT_EQ(ReadFile(dir.File("cut.png")), "the earlier file");

  EXPECT_EQ(batch->GetResult(badScheme)->systemCode,
            static_cast<DWORD>(ERROR_INTERNET_UNRECOGNIZED_SCHEME));
  EXPECT_EQ(batch->GetResult(24), nullptr);

  // The 20 tiles, the earlier file: no missing.png, no part file.
  std::vector<std::string> files = FilesIn(dir.Path());
  // 20 tile files plus cut.png with its earlier contents make 21.
  EXPECT_EQ(files.size(), 21u);
  for (const auto& name : files)
    EXPECT_EQ(name.find(".part"), std::string::npos) << name;
}

// Each refused Add returns SIZE_MAX and adds nothing: a null or empty URL, the request text given
// as the fourth argument, or an empty file path (nullptr, by contrast, keeps the body in memory).
// The batch stays empty, and running it succeeds.
TEST_F(BatchTest, RefusesItemsItCannotSend) {
  BatchPtr batch(WebBatch::Create(nullptr));
  ASSERT_TRUE(batch);
  EXPECT_EQ(batch->Add(nullptr, nullptr), SIZE_MAX);
  EXPECT_EQ(batch->Add(L"", nullptr), SIZE_MAX);
  EXPECT_EQ(batch->Add(server->WUrl("/a").c_str(), nullptr, nullptr, L"GET /x"), SIZE_MAX);
  EXPECT_EQ(batch->Add(server->WUrl("/a").c_str(), L""), SIZE_MAX);
  EXPECT_EQ(batch->GetCount(), 0u);
  EXPECT_TRUE(batch->Run());
}

TEST_F(BatchTest, ConnectionsPerHostStayWithinTheBound) {
  Route slow = Tile("/slow/", "slow tile");
  slow.prefix = true;
  // The 100 ms delay keeps requests in flight together, so the batch has reason to open as many
  // connections as its bound allows.
  slow.delayBeforeHeadersMs = 100;
  server->SetRoutes({slow});
  // The call's bound, else the host's registry value.
  const struct {
    unsigned call;
    unsigned registry;
    std::size_t bound;
  } cases[] = {{1, 0, 1}, {3, 0, 3}, {0, 2, 2}, {1, 4, 1}};
  // Each case gives the call's bound, the registry value and the expected bound. A nonzero call
  // value wins over the registry, as {1, 4, 1} shows, and a call value of 0 falls back to the
  // registry, as {0, 2, 2} shows.
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.call << " " << c.registry);
    ScopedHostSettings settings{c.registry ? RegDword("BatchMaxPerHost", c.registry) : ""};
    // The log is cleared in each case so that the connection numbers counted come from this case's
    // 12 requests only.
    server->ClearLog();
    CInternetSession session(L"batch test", 1, INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    BatchPtr batch(WebBatch::Create(&session));
    batch->SetMaxPerHost(c.call);
    for (int i = 0; i < 12; ++i)
      batch->Add(server->WUrl("/slow/" + std::to_string(i)).c_str(), nullptr);
    EXPECT_TRUE(batch->Run());
    const auto requests = server->Requests();
    EXPECT_EQ(requests.size(), 12u);
    std::set<int> connections;
    for (const auto& request : requests)
      connections.insert(request.connection);
    EXPECT_LE(connections.size(), c.bound);
    batch.reset();
  }
}

// Over HTTPS, a server that offers HTTP/2 carries every item as a stream of
// one connection; one that does not gets at most the bound of connections.
TEST_F(BatchTest, HttpsItemsShareOneConnectionWhereTheServerMultiplexes) {
  // TrustTestCa holds SSL_CERT_FILE on the test CA for the whole test.
  TrustTestCa trust;
  NginxSite tiles;
  tiles.locations = "location /tiles/ { return 200 \"tile $uri\"; }";
  tiles.http2 = true;
  NginxSite plain = tiles;
  plain.http2 = false;
  NginxTlsSites nginx({tiles, plain});
  const struct {
    std::size_t site;
    std::size_t connections;
  } cases[] = {{0, 1}, {1, 3}};
  // Site 0 offers HTTP/2 and must carry all 40 items on at most 1 connection; site 1 does not and
  // may use up to the bound of 3 set below.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.site);
    CInternetSession session(L"batch test", 1, INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    BatchPtr batch(WebBatch::Create(&session));
    batch->SetMaxPerHost(3);
    for (int i = 0; i < 40; ++i)
      batch->Add(Wide(nginx.Url(c.site, "/tiles/" + std::to_string(i))).c_str(), nullptr);
    EXPECT_TRUE(batch->Run());
    for (std::size_t i = 0; i < 40; ++i)
      EXPECT_EQ(Body(*batch, i), "tile /tiles/" + std::to_string(i));
    EXPECT_LE(nginx.Connections(c.site, 40), c.connections);
    batch.reset();
  }
}

TEST_F(BatchTest, TheHostsHeadersGoWithEveryItem) {
  Route echo = Tile("/h", "with header");
  // The route answers only when X-Map equals "canvas 7", so a body from it shows that the header
  // text given to Add was sent.
  echo.headersEqual = {{"X-Map", "canvas 7"}};
  server->SetRoutes({echo});
  BatchPtr batch(WebBatch::Create(nullptr));
  for (int i = 0; i < 3; ++i)
    batch->Add(server->WUrl("/h").c_str(), nullptr, L"X-Map: canvas 7\r\n");
  EXPECT_TRUE(batch->Run());
  EXPECT_EQ(Body(*batch, 2), "with header");
}

TEST_F(BatchTest, ItemsOfOneHostAndRealmShareOnePrompt) {
  Route secret = Tile("/secret/", "behind a login");
  secret.prefix = true;
  // The route demands Basic credentials mapper and tiles in realm qx-test, and the fixture's user
  // answers with them.
  secret.auth = Route::Auth{"Basic", "mapper", "tiles", "qx-test", false};
  server->SetRoutes({secret});
  user.giveCredentials = true;
  user.userName = "mapper";
  user.password = "tiles";
  BatchPtr batch(WebBatch::Create(nullptr));
  for (int i = 0; i < 8; ++i)
    batch->Add(server->WUrl("/secret/" + std::to_string(i)).c_str(), nullptr);
  EXPECT_TRUE(batch->Run());
  // One question for 8 items of one host and realm.
  EXPECT_EQ(user.questions.size(), 1u);
  for (std::size_t i = 0; i < 8; ++i)
    EXPECT_EQ(Body(*batch, i), "behind a login");
}

TEST_F(BatchTest, ADismissedPromptAnswersEveryItemWaitingForIt) {
  Route secret = Tile("/secret/", "behind a login");
  secret.prefix = true;
  secret.auth = Route::Auth{"Basic", "mapper", "tiles", "qx-test", false};
  server->SetRoutes({secret});
  BatchPtr batch(WebBatch::Create(nullptr));
  // With a bound of 4, all four items are in flight when the one prompt is dismissed, and each of
  // them takes the cancel as its result.
  batch->SetMaxPerHost(4);
  for (int i = 0; i < 4; ++i)
    batch->Add(server->WUrl("/secret/" + std::to_string(i)).c_str(), nullptr);
  EXPECT_FALSE(batch->Run());
  EXPECT_EQ(user.questions.size(), 1u);
  for (std::size_t i = 0; i < 4; ++i) {
    const WebBatchResult* result = batch->GetResult(i);
    EXPECT_FALSE(result->succeeded);
    EXPECT_EQ(result->httpStatus, 401u);
    EXPECT_EQ(result->systemCode, static_cast<DWORD>(ERROR_INTERNET_OPERATION_CANCELLED));
    EXPECT_EQ(result->report, L"Operation canceled.");
  }
}

// Notes the URL of each body as it begins to arrive.
class BodyOrder {
public:
  BodyOrder() { QXSetProgressHandler(&BodyOrder::Note, this); }
  ~BodyOrder() { QXSetProgressHandler(nullptr, nullptr); }
  BodyOrder(const BodyOrder&) = delete;
  BodyOrder& operator=(const BodyOrder&) = delete;

  std::vector<std::string> urls;
  std::uint64_t batchReports = 0;
  std::uint64_t lastFinished = 0;

private:
  // A report with the batch direction counts and records bytesDone. A receiving report with 0
  // bytes done marks the start of a body and records its URL.
  static void Note(const QXProgress* progress, void* self) {
    auto* me = static_cast<BodyOrder*>(self);
    if (progress->direction == QXProgressBatch) {
      ++me->batchReports;
      me->lastFinished = progress->bytesDone;
    } else if (progress->direction == QXProgressReceiving && progress->bytesDone == 0) {
      me->urls.push_back(progress->url);
    }
  }
};

TEST_F(BatchTest, ABusyHostsPauseHoldsBackNoOtherHost) {
  ScopedHostSettings settings{RegDword("RequestRetries", 2), RegDword("RetryMaxWait", 5)};
  TestHttpServer busy;
  Route pause = Tile("/busy", "");
  pause.status = 503;
  pause.headers = {{"Retry-After", "3"}};
  // times = 1 makes the 503 answer only once; after that the second /busy route answers "at last".
  pause.times = 1;
  busy.SetRoutes({pause, Tile("/busy", "at last")});
  Route quick = Tile("/quick/", "quick tile");
  quick.prefix = true;
  quick.delayBeforeHeadersMs = 50;
  server->SetRoutes({quick});

  // 12 body starts are expected: two for /busy (the 503 answer and the retried one) and one for
  // each of the 10 quick tiles.
  BodyOrder order;
  BatchPtr batch(WebBatch::Create(nullptr));
  batch->SetMaxPerHost(2);
  batch->Add(busy.WUrl("/busy").c_str(), nullptr);
  for (int i = 0; i < 10; ++i)
    batch->Add(server->WUrl("/quick/" + std::to_string(i)).c_str(), nullptr);
  EXPECT_TRUE(batch->Run());
  EXPECT_EQ(Body(*batch, 0), "at last");
  EXPECT_EQ(busy.Requests().size(), 2u);
  // Every quick tile arrived while the busy host paused: the busy host's
  // second answer came last.
  ASSERT_EQ(order.urls.size(), 12u);
  EXPECT_EQ(order.urls.front(), busy.Url("/busy"));
  EXPECT_EQ(order.urls.back(), busy.Url("/busy"));
  // 11 items in all (1 busy and 10 quick), so the last batch report counts 11.
  EXPECT_EQ(order.lastFinished, 11u);
}

TEST_F(BatchTest, TheBusyHostsItemsWaitForItsOnePause) {
  ScopedHostSettings settings{RegDword("RequestRetries", 1), RegDword("RetryMaxWait", 5)};
  Route pause = Tile("/busy", "");
  pause.status = 503;
  pause.headers = {{"Retry-After", "1"}};
  pause.times = 1;
  server->SetRoutes({pause, Tile("/busy", "at last")});
  BatchPtr batch(WebBatch::Create(nullptr));
  batch->SetMaxPerHost(1);
  for (int i = 0; i < 3; ++i)
    batch->Add(server->WUrl("/busy").c_str(), nullptr);
  // Four requests: the first item's 503, its retry, and one each for the two items that waited
  // behind the pause.
  EXPECT_TRUE(batch->Run());
  // The first item met the busy answer; the pause held the others back, so
  // none of them met it and none was sent twice.
  EXPECT_EQ(server->Requests().size(), 4u);
}

// Answers "cancel" to the first report of a body with bytes in it.
int CancelOnFirstBytes(const QXProgress* progress, void*) {
  return progress->direction == QXProgressReceiving && progress->bytesDone > 0 ? 1 : 0;
}

TEST_F(BatchTest, ACancelStopsTheWholeBatchAndLeavesNoPartFile) {
  Route slow;
  slow.path = "/slow/";
  slow.prefix = true;
  // 4000000 bytes in 1000-byte chunks 200 ms apart would take about 800 seconds, so each item is
  // still running when the cancel arrives.
  slow.bodySize = 4000000;
  slow.chunked = true;
  slow.chunkSize = 1000;
  slow.delayBetweenChunksMs = 200;
  server->SetRoutes({slow});
  TempDir dir;
  WriteFile(dir.File("0.bin"), "the earlier file");
  BatchPtr batch(WebBatch::Create(nullptr));
  std::vector<std::wstring> files;
  for (int i = 0; i < 6; ++i) {
    files.push_back(Wide(dir.File(std::to_string(i) + ".bin")));
    batch->Add(server->WUrl("/slow/" + std::to_string(i)).c_str(), files.back().c_str());
  }
  QXSetProgressCancelHandler(&CancelOnFirstBytes, nullptr);
  EXPECT_FALSE(batch->Run());
  QXSetProgressHandler(nullptr, nullptr);
  for (std::size_t i = 0; i < 6; ++i) {
    const WebBatchResult* result = batch->GetResult(i);
    EXPECT_FALSE(result->succeeded);
    EXPECT_EQ(result->systemCode, static_cast<DWORD>(ERROR_INTERNET_OPERATION_CANCELLED));
    EXPECT_EQ(result->report, L"Operation canceled.");
  }
  EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{"0.bin"});
  EXPECT_EQ(ReadFile(dir.File("0.bin")), "the earlier file");
}

TEST_F(BatchTest, TwoThreadsEachRunABatch) {
  Route tile = Tile("/t/", std::string(30000, 't'));
  tile.prefix = true;
  server->SetRoutes({tile});
  TempDir dir;
  // Each thread writes only its own slot, so the array needs no lock; join makes the writes
  // visible before the checks.
  std::array<bool, 2> allSucceeded{};
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([&, t] {
      BatchPtr batch(WebBatch::Create(nullptr));
      std::vector<std::wstring> files;
      for (int i = 0; i < 16; ++i) {
        const std::string name = std::to_string(t) + "-" + std::to_string(i);
        files.push_back(Wide(dir.File(name)));
        // Odd items go to files and even ones stay in memory, so each thread writes 8 files and
        // two threads write 16.
        batch->Add(server->WUrl("/t/" + name).c_str(), i % 2 ? files.back().c_str() : nullptr);
      }
      allSucceeded[static_cast<std::size_t>(t)] = batch->Run();
    });
  }
  for (auto& thread : threads)
    thread.join();
  EXPECT_TRUE(allSucceeded[0]);
  EXPECT_TRUE(allSucceeded[1]);
  EXPECT_EQ(FilesIn(dir.Path()).size(), 16u);
}

} // namespace
} // namespace qx::test
