// Running out of memory at any allocation inside a flat FTP function: the
// function still returns (no exception leaves it) with its result or its
// failure value. This program replaces operator new to fail one chosen
// allocation of the calling thread.

#include "FtpTestSupport.h"

#include <cstdlib>
#include <functional>
#include <new>

namespace {

// Allocations still to succeed before one fails; -1: none fails.
thread_local long t_allocationsBeforeFailure = -1;

void* Allocate(std::size_t size) {
  if (t_allocationsBeforeFailure == 0) {
    t_allocationsBeforeFailure = -1;
    throw std::bad_alloc();
  }
  if (t_allocationsBeforeFailure > 0) --t_allocationsBeforeFailure;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size) {
  return Allocate(size);
}
void* operator new[](std::size_t size) {
  return Allocate(size);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}

namespace qx::test {
namespace {

constexpr long kMostAllocations = 5000;

// Calls `call` once with each of its allocations failing in turn, until a
// call runs through without reaching the failing one. `call` gives the
// result; a failing allocation must end with `failure` or with the
// result of a call that ran through.
void EveryAllocationFails(const char* what, const std::function<long()>& call, long failure) {
  SCOPED_TRACE(what);
  const long expected = call(); // nothing fails
  long n = 0;
  for (; n < kMostAllocations; ++n) {
    WebServiceClientFactory::ClearErrors();
    t_allocationsBeforeFailure = n;
    const long result = call(); // terminates the program if anything escapes
    const bool failed = t_allocationsBeforeFailure == -1;
    t_allocationsBeforeFailure = -1;
    if (!failed) break;
    EXPECT_TRUE(result == failure || result == expected) << "allocation " << n << ": " << result;
  }
  EXPECT_LT(n, kMostAllocations);
  EXPECT_GT(n, 0) << "the call allocates nothing";
}

using FtpOutOfMemory = FtpTest;

TEST_F(FtpOutOfMemory, FlatFunctionsReturnTheirFailureValue) {
  auto connection = Connect();
  FtpFindPtr find(QXGetFtpFileFind(connection.get()));
  const std::string upload = local.File("up.txt");
  WriteWholeFile(upload, "up\n");
  const std::string target = local.File("readme.txt");
  const uint16_t port = static_cast<uint16_t>(server.Port());
  const std::string user = server.Options().user, password = server.Options().password;

  EveryAllocationFails(
      "QXGetFtpConnection",
      [&] {
        FtpConnectionPtr made(
            QXGetFtpConnection(session.get(), "127.0.0.1", user.c_str(), password.c_str(), port));
        return made ? 1L : 0L;
      },
      0);
  EveryAllocationFails(
      "QXSetCurrentFtpDirectory",
      [&] { return long{QXSetCurrentFtpDirectory(connection.get(), "/sub")}; }, 0);
  EveryAllocationFails(
      "QXGetCurrentFtpDirectory",
      [&] {
        char buffer[64];
        uint32_t size = sizeof buffer;
        return long{QXGetCurrentFtpDirectory(connection.get(), buffer, &size)};
      },
      0);
  EveryAllocationFails(
      "QXFindFtpFile", [&] { return long{QXFindFtpFile(find.get(), "/*")}; }, 0);
  ASSERT_TRUE(QXFindFtpFile(find.get(), "/readme.txt"));
  QXFindNextFtpFile(find.get());
  EveryAllocationFails(
      "QXGetFtpFileName",
      [&] {
        char name[64];
        QXGetFtpFileName(find.get(), name, sizeof name);
        return long{name[0]};
      },
      0);
  EveryAllocationFails(
      "QXGetFtpFile",
      [&] {
        return long{QXGetFtpFile(connection.get(), "/readme.txt", target.c_str(), 0,
                                 FILE_ATTRIBUTE_NORMAL, FTP_TRANSFER_TYPE_BINARY)};
      },
      0);
  EveryAllocationFails(
      "QXPutFtpFile",
      [&] {
        return long{QXPutFtpFile(connection.get(), upload.c_str(), "/upload/up.txt",
                                 FTP_TRANSFER_TYPE_BINARY)};
      },
      0);
}

TEST_F(FtpOutOfMemory, IsFiledAsThePlatformsMemoryFailure) {
  auto connection = Connect();
  t_allocationsBeforeFailure = 0; // the directory's conversion
  EXPECT_FALSE(QXSetCurrentFtpDirectory(connection.get(), "sub"));
  t_allocationsBeforeFailure = -1;
  EXPECT_EQ(qx::LastErrorCode, 8);
  const auto reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].code, 1);
  EXPECT_EQ(reports[0].text,
            L"Not enough memory resources are available to process this command.\r\n");
}

} // namespace
} // namespace qx::test
