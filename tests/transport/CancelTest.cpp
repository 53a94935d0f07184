// The host's progress handler cancels an exchange of the transport: the
// call ends soon after the answer, with RequestCanceled, the cancelled code
// and one report, and no file of the exchange is left behind.

#include "TransportTestSupport.h"

#include <quorvex/platform/ProgressHandler.h>
#include <quorvex/xmldoc/QXXmlDocument.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace qx::test {
namespace {

using Clock = std::chrono::steady_clock;

// Installs a handler that answers "cancel" once `when` holds, and notes the
// moment of that answer.
class CancelWhen {
public:
  // Hands Answer this object as its context; the process has one handler slot, so this replaces
  // any handler installed before.
  explicit CancelWhen(std::function<bool(const QXProgress&)> when) : m_when(std::move(when)) {
    QXSetProgressCancelHandler(&CancelWhen::Answer, this);
  }
  // Null through the plain entry point empties the single slot, which also removes the cancel
  // handler the constructor installed, so no later exchange calls back into a destroyed object.
  ~CancelWhen() { QXSetProgressHandler(nullptr, nullptr); }
  // Copies are deleted because the installed handler holds this object's address.
  CancelWhen(const CancelWhen&) = delete;
  CancelWhen& operator=(const CancelWhen&) = delete;

  // Becomes true on the first cancelling answer and stays true.
  bool cancelled = false;
  // Counts calls made after the cancelling answer; a transport that stops promptly leaves it at
  // zero.
  int callsAfterCancel = 0;
  Clock::time_point at{};

  // Seconds from the cancelling answer until now.
  double SecondsSince() const { return std::chrono::duration<double>(Clock::now() - at).count(); }

private:
  // Returns nonzero to cancel. Once cancelled, it keeps answering 1 and counts each extra call, so
  // further progress from the transport shows up in callsAfterCancel.
  static int Answer(const QXProgress* progress, void* self) {
    auto* me = static_cast<CancelWhen*>(self);
    if (me->cancelled) {
      ++me->callsAfterCancel;
      return 1;
    }
    // Until the predicate holds, every call answers 0 and the exchange goes on.
    if (!me->m_when(*progress)) return 0;
    me->cancelled = true;
    me->at = Clock::now();
    return 1;
  }
  std::function<bool(const QXProgress&)> m_when;
};

// Reads the whole file in binary mode, so bytes compare exactly with what was written.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteText(const std::string& path, const std::string& text) {
  // Truncates, so the file holds only the given text afterwards.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

bool IsEmptyDirectory(const std::string& path) {
  // std::filesystem::is_empty throws if the path does not exist, so the directory must still be
  // there.
  return std::filesystem::is_empty(path);
}

// A body that trickles: 1000 bytes every 200 ms, for far longer than a test.
Route SlowBody(const std::string& path) {
  Route route;
  route.path = path;
  // At 1000 bytes per 200 ms, 4000000 bytes take 4000 chunks and about 800 seconds, far past the
  // 5-second bounds the tests check.
  route.bodySize = 4000000;
  route.chunked = true;
  route.chunkSize = 1000;
  route.delayBetweenChunksMs = 200;
  route.headers = {{"Content-Type", "text/xml"}};
  return route;
}

bool Receiving(const QXProgress& p) {
  // Requiring bytesDone above zero puts the cancel inside the body rather than while the headers
  // are awaited.
  return p.direction == QXProgressReceiving && p.bytesDone > 0;
}

class Cancel : public ServerTest {
protected:
  void SetUp() override {
    ServerTest::SetUp();
    temp = std::make_unique<TempDir>();
    // TMPDIR points at a fresh empty directory, so any temporary file the transport makes lands
    // where GetDocumentLeavesNoTemporaryFile can check it is gone.
    tmpdir = std::make_unique<ScopedEnv>("TMPDIR", temp->File(""));
  }
  void TearDown() override {
    // TMPDIR is restored before the base teardown; the directory itself goes when the fixture's
    // members are destroyed.
    tmpdir.reset();
    ServerTest::TearDown();
  }

  // One report, code 4, carrying the platform's text for 12017.
  static void ExpectOneCancelledReport() {
    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].code, 4);
    EXPECT_NE(reports[0].text.find(L"canceled"), std::wstring::npos);
  }

  TempDir files;
  std::unique_ptr<TempDir> temp;
  std::unique_ptr<ScopedEnv> tmpdir;
};

TEST_F(Cancel, GetToFileStopsInTheBodyAndKeepsNoPartialBody) {
  server->SetRoutes({SlowBody("/slow")});
  const std::string out = files.File("answer.xml");
  // Earlier content lets the test tell an untouched file from one overwritten with a cut-off body.
  WriteText(out, "earlier");
  CancelWhen cancel(Receiving);
  auto channel = Open("/slow");
  WebCommunicate::eRequestStatus status = WebCommunicate::RequestSucceeded;
  EXPECT_FALSE(
      channel->GetToFile(L"", std::filesystem::path(out).wstring().c_str(), nullptr, &status));
  ASSERT_TRUE(cancel.cancelled);
  // The server had minutes of body left.
  EXPECT_LT(cancel.SecondsSince(), 5.0);
  // No progress call may follow the cancelling answer.
  EXPECT_EQ(cancel.callsAfterCancel, 0);
  EXPECT_EQ(status, WebCommunicate::RequestCanceled);
  ExpectOneCancelledReport();
  // Never a body cut short where the answer belongs.
  if (std::filesystem::exists(out)) {
    EXPECT_EQ(ReadText(out), "earlier");
  }
}

TEST_F(Cancel, WaitingForTheAnswerIsCancelledWithoutAByte) {
  Route route;
  route.path = "/late";
  // Headers wait 20 seconds; the handler cancels on its first call, which must come while the
  // request waits.
  route.delayBeforeHeadersMs = 20000;
  route.body = "late";
  server->SetRoutes({route});
  // The handler hears from a request that waits, though nothing moves.
  CancelWhen cancel([](const QXProgress&) { return true; });
  auto channel = Open("/late");
  WebCommunicate::eRequestStatus status = WebCommunicate::RequestSucceeded;
  EXPECT_FALSE(channel->GetToFile(L"", nullptr, nullptr, &status));
  ASSERT_TRUE(cancel.cancelled);
  EXPECT_LT(cancel.SecondsSince(), 5.0);
  EXPECT_EQ(status, WebCommunicate::RequestCanceled);
  ExpectOneCancelledReport();
}

TEST_F(Cancel, PostFileStopsWhileTheServerTakesNothing) {
  Route route;
  route.path = "/post";
  // The server holds off reading for 20 seconds, so the send of 33554432 bytes stalls once the
  // first bytes are taken.
  route.delayBeforeReadMs = 20000;
  route.body = "<ok/>";
  server->SetRoutes({route});
  const std::string request = files.File("request.bin");
  WriteText(request, std::string(32 << 20, 'r'));
  CancelWhen cancel(
      [](const QXProgress& p) { return p.direction == QXProgressSending && p.bytesDone > 0; });
  auto channel = Open("/post");
  WebCommunicate::eRequestStatus status = WebCommunicate::RequestSucceeded;
  const std::string out = files.File("answer.xml");
  EXPECT_FALSE(channel->PostFile(std::filesystem::path(request).wstring().c_str(),
                                 std::filesystem::path(out).wstring().c_str(), nullptr, &status));
  ASSERT_TRUE(cancel.cancelled);
  EXPECT_LT(cancel.SecondsSince(), 5.0);
  EXPECT_EQ(status, WebCommunicate::RequestCanceled);
  ExpectOneCancelledReport();
  // No answer file is created for an exchange cancelled while sending.
  EXPECT_FALSE(std::filesystem::exists(out));
  // The request file keeps its full size of 32 MiB after the cancel.
  EXPECT_EQ(std::filesystem::file_size(request), std::uintmax_t{32} << 20);
}

TEST_F(Cancel, GetDocumentLeavesNoTemporaryFile) {
  server->SetRoutes({SlowBody("/doc")});
  CancelWhen cancel(Receiving);
  auto channel = Open("/doc");
  QXXmlDocument* document = nullptr;
  WebCommunicate::eRequestStatus status = WebCommunicate::RequestSucceeded;
  EXPECT_FALSE(channel->GetDocument(L"", document, nullptr, &status));
  EXPECT_EQ(document, nullptr);
  ASSERT_TRUE(cancel.cancelled);
  EXPECT_LT(cancel.SecondsSince(), 5.0);
  EXPECT_EQ(status, WebCommunicate::RequestCanceled);
  ExpectOneCancelledReport();
  // The directory TMPDIR points at must be empty after the cancelled GetDocument.
  EXPECT_TRUE(IsEmptyDirectory(temp->File("")));
}

TEST_F(Cancel, TheNextExchangeOfTheObjectRunsNormally) {
  Route quick;
  quick.path = "/quick";
  quick.body = "fine";
  server->SetRoutes({SlowBody("/slow"), quick});
  auto slow = Open("/slow");
  {
    // Scoped so the handler is removed before the next exchange starts.
    CancelWhen cancel(Receiving);
    const std::string out = files.File("slow.txt");
    EXPECT_FALSE(
        slow->GetToFile(L"", std::filesystem::path(out).wstring().c_str(), nullptr, nullptr));
  }
  // Clears the slow exchange's report so the final check covers only the quick one.
  ClearReports();
  auto channel = Open("/quick");
  // Starts at RequestFailed, so the success status must come from the call.
  WebCommunicate::eRequestStatus status = WebCommunicate::RequestFailed;
  const std::string out = files.File("quick.txt");
  EXPECT_TRUE(
      channel->GetToFile(L"", std::filesystem::path(out).wstring().c_str(), nullptr, &status));
  EXPECT_EQ(status, WebCommunicate::RequestSucceeded);
  EXPECT_EQ(ReadText(out), "fine");
  EXPECT_TRUE(Reports().empty());
}

// A plain progress handler returns nothing and so cannot cancel.
void CountReports(const QXProgress*, void* count) {
  ++*static_cast<int*>(count);
}

// A cancel handler returning 1 cancels on its first call.
int CancelAtOnce(const QXProgress*, void* count) {
  ++*static_cast<int*>(count);
  return 1;
}

// The process has one handler slot: installing either kind replaces the
// other, and null through either entry point empties it.
TEST_F(Cancel, EitherKindOfHandlerReplacesTheOther) {
  Route quick;
  quick.path = "/quick";
  quick.body = "fine";
  server->SetRoutes({quick});
  struct EmptySlotAtEnd {
    // Empties the slot on every way out of the test, so no handler pointing at these locals
    // outlives them.
    ~EmptySlotAtEnd() { QXSetProgressHandler(nullptr, nullptr); }
  } emptySlotAtEnd;
  const std::wstring out = std::filesystem::path(files.File("quick.txt")).wstring();
  WebCommunicate::eRequestStatus status = WebCommunicate::RequestFailed;
  // Each call opens a fresh object, so only the handler slot carries over between exchanges.
  const auto get = [&] { return Open("/quick")->GetToFile(L"", out.c_str(), nullptr, &status); };
  int reports = 0;
  int cancels = 0;

  QXSetProgressCancelHandler(CancelAtOnce, &cancels);
  // Replaces the cancelling handler just installed, so the exchange succeeds and cancels stays 0.
  QXSetProgressHandler(CountReports, &reports);
  EXPECT_TRUE(get());
  EXPECT_GT(reports, 0);
  EXPECT_EQ(cancels, 0);

  reports = 0;
  // Reinstalling the cancel handler drops the counter, so reports stays 0 while the exchange is
  // cancelled.
  QXSetProgressCancelHandler(CancelAtOnce, &cancels);
  EXPECT_FALSE(get());
  EXPECT_EQ(status, WebCommunicate::RequestCanceled);
  EXPECT_EQ(cancels, 1);
  EXPECT_EQ(reports, 0);
  ExpectOneCancelledReport();
  ClearReports();

  // Null through the plain entry point removes the cancel handler too; cancels stays 1.
  QXSetProgressHandler(nullptr, nullptr);
  EXPECT_TRUE(get());
  EXPECT_EQ(cancels, 1);

  QXSetProgressHandler(CountReports, &reports);
  // Null through the cancel entry point removes the counter installed on the line above.
  QXSetProgressCancelHandler(nullptr, nullptr);
  EXPECT_TRUE(get());
  EXPECT_EQ(reports, 0);
  EXPECT_EQ(ReadText(files.File("quick.txt")), "fine");
}

} // namespace
} // namespace qx::test
