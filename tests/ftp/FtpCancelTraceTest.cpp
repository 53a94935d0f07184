// FTP under the host's handlers: a transfer that the progress handler
// cancels, and the trace of a listing.

#include "FtpTestSupport.h"

#include "internet/TraceRecorder.h"

#include <quorvex/platform/ProgressHandler.h>

#include <chrono>
#include <filesystem>

namespace qx::test {
namespace {

using Clock = std::chrono::steady_clock;

// Cancels at the first report that moved a byte in `direction`.
struct CancelOnFirstBytes {
  // The handler is tied to the object's lifetime: registered here and cleared in the destructor.
  // Copies are deleted because the handler holds this pointer.
  explicit CancelOnFirstBytes(int direction) : direction(direction) {
    QXSetProgressCancelHandler(&CancelOnFirstBytes::Answer, this);
  }
  ~CancelOnFirstBytes() { QXSetProgressHandler(nullptr, nullptr); }
  CancelOnFirstBytes(const CancelOnFirstBytes&) = delete;
  CancelOnFirstBytes& operator=(const CancelOnFirstBytes&) = delete;

  // Time since the cancel was answered, used to show that the transfer stopped promptly.
  double SecondsSince() const { return std::chrono::duration<double>(Clock::now() - at).count(); }

  int direction;
  bool cancelled = false;
  Clock::time_point at{};

  // Returns 1 to cancel and 0 to go on. Reports in the other direction, or with no bytes moved,
  // are let through. Once it has cancelled, every later report is also answered with 1.
  static int Answer(const QXProgress* p, void* self) {
    auto* me = static_cast<CancelOnFirstBytes*>(self);
    if (me->cancelled) return 1;
    if (p->direction != me->direction || p->bytesDone == 0) return 0;
    me->cancelled = true;
    // Records the moment of cancelling for SecondsSince.
    me->at = Clock::now();
    return 1;
  }
};

FtpServerOptions Throttled() {
  FtpServerOptions options;
  // 1 << 20 bytes at 20000 bytes per second is about 52 seconds, so finishing well under 5 seconds
  // can only come from the cancel.
  options.throttle = 20000; // bytes per second: a megabyte takes most of a minute
  return options;
}

class FtpCancel : public FtpTest {
protected:
  FtpCancel() : FtpTest(Throttled()) {}
};

TEST_F(FtpCancel, DownloadStopsKeepingTheEarlierFileAndNoPartFile) {
  WriteWholeFile(server.Path("large.bin"), std::string(1 << 20, 'L'));
  auto connection = Connect();
  ASSERT_TRUE(connection);
  const std::string target = local.File("large.bin");
  // The target already holds "earlier"; a cancelled download must leave it untouched.
  WriteWholeFile(target, "earlier");
  CancelOnFirstBytes cancel(QXProgressReceiving);
  EXPECT_FALSE(QXGetFtpFile(connection.get(), "large.bin", target.c_str(), 0, FILE_ATTRIBUTE_NORMAL,
                            FTP_TRANSFER_TYPE_BINARY));
  ASSERT_TRUE(cancel.cancelled);
  EXPECT_LT(cancel.SecondsSince(), 5.0);
  EXPECT_EQ(qx::LastErrorCode, ERROR_INTERNET_OPERATION_CANCELLED);
  // The cancel is filed as exactly one report.
  EXPECT_EQ(Reports().size(), 1u) << ReportTexts();
  EXPECT_EQ(ReadWholeFile(target), "earlier");
  std::size_t files = 0;
  // Counts the entries in the local directory: only the target may be there.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(local.File("")))
    ++files;
  EXPECT_EQ(files, 1u); // no part file beside it

  // The connection goes on working after the cancel.
  QXSetProgressHandler(nullptr, nullptr);
  WriteWholeFile(server.Path("small.txt"), "small");
  const std::string small = local.File("small.txt");
  EXPECT_TRUE(QXGetFtpFile(connection.get(), "small.txt", small.c_str(), 0, FILE_ATTRIBUTE_NORMAL,
                           FTP_TRANSFER_TYPE_BINARY))
      << ReportTexts();
  EXPECT_EQ(ReadWholeFile(small), "small");
}

TEST_F(FtpCancel, UploadStops) {
  auto connection = Connect();
  ASSERT_TRUE(connection);
  const std::string source = local.File("up.bin");
  // 4 MiB, so the upload is still running when the first bytes are reported.
  WriteWholeFile(source, std::string(4 << 20, 'U'));
  CancelOnFirstBytes cancel(QXProgressSending);
  EXPECT_FALSE(
      QXPutFtpFile(connection.get(), source.c_str(), "/upload/up.bin", FTP_TRANSFER_TYPE_BINARY));
  ASSERT_TRUE(cancel.cancelled);
  EXPECT_LT(cancel.SecondsSince(), 5.0);
  EXPECT_EQ(qx::LastErrorCode, ERROR_INTERNET_OPERATION_CANCELLED);
}

using FtpTrace = FtpTest;

TEST_F(FtpTrace, ListingShowsCommandsAndRepliesWithoutThePassword) {
  // Records every trace event from the login through to the close.
  TraceRecorder trace;
  auto connection = Connect();
  ASSERT_TRUE(connection);
  FtpFindPtr find(QXGetFtpFileFind(connection.get()));
  ASSERT_TRUE(find);
  ASSERT_TRUE(QXFindFtpFile(find.get(), "*")) << ReportTexts();
  // Walks to the end so that the whole listing exchange is traced.
  while (QXFindNextFtpFile(find.get())) {
  }
  // Closing the find and then the connection finishes their work before the trace is read,
  // including the end events checked below.
  find.reset();
  connection.reset();

  std::vector<std::string> commands;
  for (const auto& e : trace.Of(QXTraceFtpCommand))
    commands.push_back(e.text);
  auto sent = [&](const std::string& start) {
    // rfind with position 0 is a prefix test.
    for (const auto& c : commands)
      if (c.rfind(start, 0) == 0) return true;
    return false;
  };
  EXPECT_TRUE(sent("USER " + server.Options().user + "\r\n"));
  // The password is masked in the PASS command.
  EXPECT_TRUE(sent("PASS ***\r\n"));
  EXPECT_TRUE(sent("PWD"));
  EXPECT_TRUE(sent("LIST") || sent("NLST"));
  // The password appears nowhere in any traced text.
  EXPECT_EQ(trace.AllText().find(server.Options().password), std::string::npos);
  const auto replies = trace.Of(QXTraceFtpReply);
  ASSERT_FALSE(replies.empty());
  EXPECT_EQ(replies.front().status, 220); // the greeting
  // These event kinds must appear in this relative order, starting with the connection and ending
  // with the end event.
  EXPECT_TRUE(trace.InOrder(
      {QXTraceConnection, QXTraceFtpReply, QXTraceFtpCommand, QXTraceFtpReply, QXTraceEnd}));
  const auto connections = trace.Of(QXTraceConnection);
  ASSERT_FALSE(connections.empty());
  EXPECT_EQ(connections.front().port, static_cast<unsigned>(server.Port()));
  // The first connection is new, not taken from a pool.
  EXPECT_FALSE(connections.front().reused);
  for (const auto& e : trace.Of(QXTraceEnd))
    EXPECT_EQ(e.error, 0u);
  // Every event carries the loopback FTP URL of the test server.
  for (const auto& e : trace.events)
    EXPECT_EQ(e.url.rfind("ftp://127.0.0.1:", 0), 0u) << e.url;
}

} // namespace
} // namespace qx::test
