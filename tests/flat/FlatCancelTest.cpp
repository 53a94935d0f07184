// The flat interface under a progress handler that cancels: the call ends
// soon after the answer, with the cancelled code.

#include "FlatTestSupport.h"

#include <quorvex/frame/ErrorFrame.h>
#include <quorvex/platform/LastError.h>

#include "frame/ModuleErrors.h"
#include <quorvex/platform/ProgressHandler.h>

#include <chrono>
#include <string>

using namespace qx::test;

namespace {

using Clock = std::chrono::steady_clock;

// Cancels at the first report for which `receivingBytes` holds (a received
// byte) or at the first report of all.
struct Canceller {
  // Registers this object as the progress cancel handler for its lifetime; the destructor clears
  // it with QXSetProgressHandler(nullptr, nullptr).
  explicit Canceller(bool receivingBytes) : receivingBytes(receivingBytes) {
    QXSetProgressCancelHandler(&Canceller::Answer, this);
  }
  ~Canceller() { QXSetProgressHandler(nullptr, nullptr); }
  Canceller(const Canceller&) = delete;
  Canceller& operator=(const Canceller&) = delete;
  double SecondsSince() const { return std::chrono::duration<double>(Clock::now() - at).count(); }

  bool receivingBytes;
  bool cancelled = false;
  Clock::time_point at{};

  // Returns 1 to cancel and 0 to go on. After the first cancel every report answers 1 again, and
  // `at` keeps the time of that first cancel for SecondsSince.
  static int Answer(const QXProgress* p, void* self) {
    auto* me = static_cast<Canceller*>(self);
    if (me->cancelled) return 1;
    if (me->receivingBytes && (p->direction != QXProgressReceiving || p->bytesDone == 0)) return 0;
    me->cancelled = true;
    me->at = Clock::now();
    return 1;
  }
};

using FlatCancel = FlatTest;

// 4,000,000 bytes in 1000-byte chunks 200 ms apart would take far longer than 5 s, so ending
// within 5 s of the cancel shows the read stopped inside the body.
TEST_F(FlatCancel, ContentToFileStopsInTheBody) {
  Route r;
  r.path = "/slow";
  r.bodySize = 4000000;
  r.chunked = true;
  r.chunkSize = 1000;
  r.delayBetweenChunksMs = 200;
  server->SetRoutes({r});
  auto request = Open("/slow");
  ASSERT_TRUE(QXSendSimpleRequest(request.get(), 0));
  TempDir dir;
  Canceller cancel(true);
  EXPECT_FALSE(QXGetContentToFile(request.get(), dir.File("out.bin").c_str()));
  ASSERT_TRUE(cancel.cancelled);
  EXPECT_LT(cancel.SecondsSince(), 5.0);
  // The cancelled code stays in the library's last-error state after the call.
  EXPECT_EQ(static_cast<DWORD>(qx::LastErrorCode), ERROR_INTERNET_OPERATION_CANCELLED);
}

// The server waits 20 s before its headers; Canceller(false) cancels at the first report, so the
// send must return long before the answer comes.
TEST_F(FlatCancel, SendStopsWhileTheServerThinks) {
  Route r;
  r.path = "/late";
  r.delayBeforeHeadersMs = 20000;
  server->SetRoutes({r});
  auto request = Open("/late");
  Canceller cancel(false);
  EXPECT_FALSE(QXSendSimpleRequest(request.get(), 0));
  ASSERT_TRUE(cancel.cancelled);
  EXPECT_LT(cancel.SecondsSince(), 5.0);
  EXPECT_EQ(static_cast<DWORD>(qx::LastErrorCode), ERROR_INTERNET_OPERATION_CANCELLED);
}

} // namespace
