/*
 * Checks the emulated last error: each thread keeps its own value, a new thread starts at
 * ERROR_SUCCESS, and WinErrorFromErrno maps errno values to Windows codes.
 */
#include <quorvex/platform/LastError.h>

#include <cerrno>
#include <thread>

#include <gtest/gtest.h>

TEST(LastError, IsKeptPerThread) {
  SetLastError(ERROR_ACCESS_DENIED);
  DWORD seenByOther = 0xFFFFFFFF;
  std::thread other([&] {
    seenByOther = GetLastError();
    SetLastError(ERROR_DISK_FULL);
  });
  other.join();
  // The other thread saw success rather than the caller's value, and its own set did not reach the
  // caller.
  EXPECT_EQ(seenByOther, ERROR_SUCCESS);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST(LastError, ErrnoMapsToWindowsCodes) {
  const struct {
    int err;
    DWORD code;
  } cases[] = {
      {0, 0},
      {ENOENT, 2},
      {ENOTDIR, 3},
      {EMFILE, 4},
      {EACCES, 5},
      {EPERM, 5},
      {EROFS, 5},
      {EISDIR, 5},
      {EBADF, 6},
      {ENOMEM, 8},
      {EBUSY, 32},
      {EEXIST, 80},
      {EINVAL, 87},
      {EPIPE, 109},
      {ENOSPC, 112},
      {ENAMETOOLONG, 206},
      {ENOTEMPTY, 145},
      {EIO, 1117},
      {EHOSTDOWN, ERROR_GEN_FAILURE},
  };
  // Several errno values share one code, such as the four that give 5, and EHOSTDOWN gives the
  // generic ERROR_GEN_FAILURE.
  for (const auto& c : cases)
    EXPECT_EQ(WinErrorFromErrno(c.err), c.code) << "errno " << c.err;
}
