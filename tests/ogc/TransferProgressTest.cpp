// The host's progress handler sees every body the transport moves, block by
// block, with the total when the server gave one.

#include "TransportTestSupport.h"

#include <quorvex/platform/ProgressHandler.h>
#include <quorvex/utility/Tovek.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qx::test {
namespace {

// One report as seen; the URL is copied into a std::string so it outlives the callback.
struct Seen {
  int direction;
  std::uint64_t done;
  std::int64_t total;
  std::string url;
};

// userData is the vector that RecordedProgress passed when it installed the handler.
void Record(const QXProgress* progress, void* userData) {
  static_cast<std::vector<Seen>*>(userData)->push_back(
      {progress->direction, progress->bytesDone, progress->bytesTotal, progress->url});
}

// Installs the recording handler for its lifetime.
struct RecordedProgress {
  // Filled only while this object is the installed handler; the destructor uninstalls it, so later
  // transfers never write into a destroyed vector.
  std::vector<Seen> seen;
  RecordedProgress() { QXSetProgressHandler(Record, &seen); }
  ~RecordedProgress() { QXSetProgressHandler(nullptr, nullptr); }
  RecordedProgress(const RecordedProgress&) = delete;
  RecordedProgress& operator=(const RecordedProgress&) = delete;

  // The reports of one direction, in the order they arrived.
  std::vector<Seen> Of(int direction) const {
    std::vector<Seen> of;
    for (const auto& s : seen)
      if (s.direction == direction) of.push_back(s);
    return of;
  }
};

using TransferProgressTest = ServerTest;

// 100000 bytes are served with a Content-Length, giving that total, and chunked, where no total is
// known and -1 is reported.
TEST_F(TransferProgressTest, ReceivingCountsEveryByteUpToTheTotal) {
  struct Case {
    const char* name;
    bool chunked;
    std::int64_t expectedTotal;
  } cases[] = {{"with a length", false, 100000}, {"chunked", true, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Route route;
    route.path = "/body";
    route.bodySize = 100000;
    route.chunked = c.chunked;
    server->SetRoutes({route});
    TempDir dir;
    RecordedProgress progress;
    auto channel = Open("/body");
    ASSERT_TRUE(channel->GetToFile(L"", Widen(dir.File("out")).c_str(), nullptr, nullptr));
    const auto seen = progress.Of(QXProgressReceiving);
    // At least a first report at 0 and a last one at the full size.
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen.front().done, 0u);
    EXPECT_EQ(seen.back().done, 100000u);
    // A report repeats while the transfer waits on the network.
    for (std::size_t i = 1; i < seen.size(); ++i)
      EXPECT_GE(seen[i].done, seen[i - 1].done);
    // Every receiving report carries the same total and the full URL of the request.
    for (const auto& s : seen) {
      EXPECT_EQ(s.total, c.expectedTotal);
      EXPECT_EQ(s.url, server->Url("/body"));
    }
    // A request without a body is told as sending nothing, and only when
    // its answer kept it waiting.
    for (const auto& s : progress.Of(QXProgressSending)) {
      EXPECT_EQ(s.done, 0u);
      EXPECT_EQ(s.total, 0);
    }
  }
}

// The 5000-byte request file is reported going from 0 to 5000 with a total of 5000; the last
// receiving report is 5, the length of "<ok/>".
TEST_F(TransferProgressTest, SendingAPostCountsTheRequestFile) {
  Route route;
  route.path = "/post";
  route.body = "<ok/>";
  route.headers = {{"Content-Type", "text/xml"}};
  server->SetRoutes({route});
  TempDir dir;
  const std::string request = dir.File("request");
  WriteFile(request, std::string(5000, 'x'));
  RecordedProgress progress;
  auto channel = Open("/post");
  ASSERT_TRUE(
      channel->PostFile(Widen(request).c_str(), Widen(dir.File("out")).c_str(), nullptr, nullptr));
  const auto sent = progress.Of(QXProgressSending);
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent.front().done, 0u);
  EXPECT_EQ(sent.back().done, 5000u);
  EXPECT_EQ(sent.back().total, 5000);
  const auto received = progress.Of(QXProgressReceiving);
  ASSERT_FALSE(received.empty());
  EXPECT_EQ(received.back().done, 5u);
}

// First the handler is removed while the recorder still lives, and nothing is recorded; then a
// null output path discards the body, which produces no receiving reports.
TEST_F(TransferProgressTest, NoHandlerNoBodyNoReports) {
  Route route;
  route.path = "/body";
  route.bodySize = 10000;
  server->SetRoutes({route});
  {
    RecordedProgress progress;
    QXSetProgressHandler(nullptr, nullptr);
    auto channel = Open("/body");
    TempDir dir;
    ASSERT_TRUE(channel->GetToFile(L"", Widen(dir.File("out")).c_str(), nullptr, nullptr));
    EXPECT_TRUE(progress.seen.empty());
  }
  RecordedProgress progress;
  auto channel = Open("/body");
  // A discarded body is not read, so nothing moves.
  ASSERT_TRUE(channel->GetToFile(L"", nullptr, nullptr, nullptr));
  EXPECT_TRUE(progress.Of(QXProgressReceiving).empty());
}

} // namespace
} // namespace qx::test
