// The flat batch: items added from UTF-8, results, report texts cut to the
// host's buffer, bodies in memory, and null handles refused.

#include "FlatTestSupport.h"

#include <quorvex/flat/QXBatch.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace qx::test {
namespace {

// Lets a BatchHandle close its batch through QXCloseBatch when it leaves scope.
struct CloseBatch {
  void operator()(QXBatch* batch) const { QXCloseBatch(batch); }
};
using BatchHandle = std::unique_ptr<QXBatch, CloseBatch>;

using FlatBatchTest = FlatTest;

// Item indexes come back in the order items are added (0, 1, 2). Item 0 goes to a file, item 1
// (empty path) into memory, and item 2 gets a 404, which makes QXRunBatch answer false.
TEST_F(FlatBatchTest, RunsItemsIntoFilesAndMemory) {
  Route tile;
  tile.path = "/tile/";
  tile.prefix = true;
  tile.body = "a tile";
  Route missing;
  missing.path = "/missing";
  missing.status = 404;
  // "/tile/" is a prefix route, so both "/tile/1" and "/tile/2" are served by it.
  server->SetRoutes({missing, tile});
  TempDir dir;
  BatchHandle batch(QXCreateBatch(session.get()));
  ASSERT_TRUE(batch);
  EXPECT_TRUE(QXSetBatchMaxPerHost(batch.get(), 2));
  const std::string file = dir.File("t.png");
  EXPECT_EQ(
      QXAddBatchItem(batch.get(), server->Url("/tile/1").c_str(), nullptr, nullptr, file.c_str()),
      0);
  EXPECT_EQ(QXAddBatchItem(batch.get(), server->Url("/tile/2").c_str(), "GET", "X-A: 1", ""), 1);
  EXPECT_EQ(QXAddBatchItem(batch.get(), server->Url("/missing").c_str(), nullptr, nullptr, nullptr),
            2);
  EXPECT_FALSE(QXRunBatch(batch.get()));

  QXBatchResult result{};
  ASSERT_TRUE(QXGetBatchResult(batch.get(), 0, &result));
  EXPECT_EQ(result.succeeded, 1);
  EXPECT_EQ(result.httpStatus, 200u);
  EXPECT_EQ(result.bytes, 6u);
  EXPECT_EQ(ReadFileBytes(file), "a tile");
  uint64_t length = 1;
  // An item written to a file has no body in memory: null comes back and the length is set from 1
  // to 0.
  EXPECT_EQ(QXGetBatchBody(batch.get(), 0, &length), nullptr);
  EXPECT_EQ(length, 0u);

  const char* body = QXGetBatchBody(batch.get(), 1, &length);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(std::string(body, length), "a tile");

  ASSERT_TRUE(QXGetBatchResult(batch.get(), 2, &result));
  EXPECT_EQ(result.succeeded, 0);
  EXPECT_EQ(result.httpStatus, 404u);
  const std::string report =
      "An error occurred connecting to the server.  HTTP status code is 404.";
  char whole[200];
  // The answer is the size the whole report needs, terminator included, even when the buffer is
  // smaller; the 9-byte buffer gets the first 8 characters and a terminator.
  EXPECT_EQ(QXGetBatchReport(batch.get(), 2, whole, sizeof whole), report.size() + 1);
  EXPECT_EQ(std::string(whole), report);
  char cut[9];
  EXPECT_EQ(QXGetBatchReport(batch.get(), 2, cut, sizeof cut), report.size() + 1);
  EXPECT_EQ(std::string(cut), report.substr(0, 8));
  // A successful item's report is empty: 1 is just the terminator.
  EXPECT_EQ(QXGetBatchReport(batch.get(), 0, whole, sizeof whole), 1u);
  EXPECT_EQ(std::string(whole), "");
  // A failed item inside the batch files no error report of its own.
  EXPECT_EQ(ReportCodes(), std::vector<int>{});
}

// Each null-handle call fails and files exactly one report with code 2; the reports are cleared
// before the next case.
TEST_F(FlatBatchTest, RefusesNullsAndBadItems) {
  const struct {
    const char* name;
    std::function<bool()> call;
  } cases[] = {
      {"add to null",
       [] {
         return QXAddBatchItem(nullptr, "http://127.0.0.1/", nullptr, nullptr, nullptr) == -1;
       }},
      {"run null", [] { return !QXRunBatch(nullptr); }},
      {"bound on null", [] { return !QXSetBatchMaxPerHost(nullptr, 3); }},
      {"result of null",
       [] {
         QXBatchResult r{};
         return !QXGetBatchResult(nullptr, 0, &r);
       }},
      {"report of null", [] { return QXGetBatchReport(nullptr, 0, nullptr, 0) == 0; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(c.call());
    EXPECT_EQ(ReportCodes(), std::vector<int>{2});
    QXClearErrors();
  }
  // A batch can be made without a session.
  BatchHandle batch(QXCreateBatch(nullptr));
  ASSERT_TRUE(batch);
  EXPECT_EQ(QXAddBatchItem(batch.get(), nullptr, nullptr, nullptr, nullptr), -1);
  // "GET /" is refused as a verb, and no index is given.
  EXPECT_EQ(QXAddBatchItem(batch.get(), "http://127.0.0.1/", "GET /", nullptr, nullptr), -1);
  QXBatchResult r{};
  EXPECT_FALSE(QXGetBatchResult(batch.get(), 0, &r));
  EXPECT_EQ(QXGetBatchBody(batch.get(), 0, nullptr), nullptr);
  // QXCloseBatch takes a null batch.
  QXCloseBatch(nullptr);
}

} // namespace
} // namespace qx::test
