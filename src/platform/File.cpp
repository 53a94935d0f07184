#include <quorvex/platform/File.h>

#include <quorvex/platform/LastError.h>

#include "common/UniqueFd.h"
#include "platform/TextCodec.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

int OpenRetrying(const char* path, int flags) {
  int fd;
  do {
    fd = ::open(path, flags, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// The flock operation for a share mode, 0 for none.
int LockFor(UINT flags) {
  switch (flags & 0x70) {
  case CFile::shareExclusive:
    return LOCK_EX;
  case CFile::shareDenyWrite:
  case CFile::shareDenyRead:
    return LOCK_SH;
  default:
    return 0;
  }
}

// The code for an open that failed with `err`. A missing file in a missing
// directory is a missing path, as the platform tells them apart.
DWORD OpenError(int err, const std::string& path) {
  if (err == ENOENT) {
    const auto slash = path.find_last_of('/');
    if (slash != std::string::npos && slash != 0) {
      struct stat st {};
      if (::stat(path.substr(0, slash).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return ERROR_PATH_NOT_FOUND;
    }
  }
  return WinErrorFromErrno(err);
}

} // namespace

CFile::CFile() = default;

CFile::CFile(const wchar_t* fileName, UINT openFlags) {
  CFileException error(CFileException::none, 0);
  // NOLINTNEXTLINE(clang-analyzer-optin.cplusplus.VirtualCall): this class's own Open, as intended
  if (!Open(fileName, openFlags, &error)) throw error;
}

CFile::~CFile() {
  // NOLINTNEXTLINE(clang-analyzer-optin.cplusplus.VirtualCall): this class's own Abort
  Abort();
}

bool CFile::Open(const wchar_t* fileName, UINT openFlags, CFileException* error) {
  // NOLINTNEXTLINE(clang-analyzer-optin.cplusplus.VirtualCall): from the constructor too, by intent
  Abort();
  m_path = fileName ? fileName : L"";
  auto fail = [&](DWORD code) {
    SetLastError(code);
    if (error)
      *error = CFileException(CFileException::OsErrorToCause(static_cast<LONG>(code)),
                              static_cast<LONG>(code), m_path);
    return false;
  };

  int flags = O_CLOEXEC | O_NOCTTY;
  switch (openFlags & 0x3) {
  case modeRead:
    flags |= O_RDONLY;
    break;
  case modeWrite:
    flags |= O_WRONLY;
    break;
  case modeReadWrite:
    flags |= O_RDWR;
    break;
  default:
    return fail(ERROR_INVALID_PARAMETER);
  }
  if (openFlags & modeCreate) flags |= O_CREAT;
  if (fileName == nullptr) return fail(ERROR_INVALID_PARAMETER);
  if (m_path.empty()) return fail(ERROR_PATH_NOT_FOUND);

  const std::string path = qx::platform::ToUtf8(m_path);
  qx::UniqueFd fd(OpenRetrying(path.c_str(), flags));
  if (fd.Get() < 0) return fail(OpenError(errno, path));

  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) return fail(WinErrorFromErrno(errno));
  if (S_ISDIR(st.st_mode)) return fail(ERROR_ACCESS_DENIED);

  // The share modes stand for one file's readers and writers; a device,
  // FIFO or socket is shared by whoever opens it (two downloads into
  // /dev/null), so only a regular file takes the lock.
  if (const int lock = LockFor(openFlags); lock != 0 && S_ISREG(st.st_mode)) {
    int rc;
    do {
      rc = ::flock(fd.Get(), lock | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    // Only a conflicting holder refuses; a file system without locks admits.
    if (rc != 0 && errno == EWOULDBLOCK) return fail(ERROR_SHARING_VIOLATION);
  }

  // Emptied only now, so that an opener refused by a lock leaves the file
  // as it was.
  const bool writable = (openFlags & 0x3) != modeRead;
  if ((openFlags & modeCreate) && !(openFlags & modeNoTruncate) && writable &&
      S_ISREG(st.st_mode) && st.st_size != 0) {
    if (::ftruncate(fd.Get(), 0) != 0) return fail(WinErrorFromErrno(errno));
  }

  m_fd = fd.Release();
  return true;
}

void CFile::Throw(DWORD winError) const {
  SetLastError(winError);
  const auto code = static_cast<LONG>(winError);
  throw CFileException(CFileException::OsErrorToCause(code), code, m_path);
}

void CFile::ThrowErrno(int err) const {
  Throw(WinErrorFromErrno(err));
}

void CFile::CheckOpen() const {
  if (m_fd < 0) Throw(ERROR_INVALID_HANDLE);
}

UINT CFile::Read(void* buffer, UINT count) {
  CheckOpen();
  if (count == 0) return 0;
  if (buffer == nullptr) Throw(ERROR_INVALID_PARAMETER);
  auto* bytes = static_cast<char*>(buffer);
  UINT done = 0;
  while (done < count) {
    const ssize_t n = ::read(m_fd, bytes + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // A descriptor that is open but not for reading.
      if (errno == EBADF) Throw(ERROR_ACCESS_DENIED);
      ThrowErrno(errno);
    }
    if (n == 0) break;
    done += static_cast<UINT>(n);
  }
  return done;
}

void CFile::Write(const void* buffer, UINT count) {
  CheckOpen();
  if (count == 0) return;
  if (buffer == nullptr) Throw(ERROR_INVALID_PARAMETER);
  const auto* bytes = static_cast<const char*>(buffer);
  UINT done = 0;
  while (done < count) {
    const ssize_t n = ::write(m_fd, bytes + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EBADF) Throw(ERROR_ACCESS_DENIED);
      ThrowErrno(errno);
    }
    if (n == 0) Throw(ERROR_DISK_FULL);
    done += static_cast<UINT>(n);
  }
}

std::uint64_t CFile::GetLength() const {
  CheckOpen();
  struct stat st {};
  if (::fstat(m_fd, &st) != 0) ThrowErrno(errno);
  return static_cast<std::uint64_t>(st.st_size);
}

std::uint64_t CFile::Seek(std::int64_t offset, UINT from) {
  CheckOpen();
  int whence;
  switch (from) {
  case begin:
    whence = SEEK_SET;
    break;
  case current:
    whence = SEEK_CUR;
    break;
  case end:
    whence = SEEK_END;
    break;
  default:
    Throw(ERROR_INVALID_PARAMETER);
  }
  const off_t pos = ::lseek(m_fd, static_cast<off_t>(offset), whence);
  if (pos < 0) {
    // lseek refuses a position before the start with EINVAL.
    if (errno == EINVAL && offset < 0) Throw(ERROR_NEGATIVE_SEEK);
    ThrowErrno(errno);
  }
  return static_cast<std::uint64_t>(pos);
}

void CFile::Flush() {
  CheckOpen();
  // Pipes and character devices have nothing to sync.
  if (::fsync(m_fd) != 0 && errno != EINVAL && errno != EROFS) ThrowErrno(errno);
}

void CFile::Close() {
  if (m_fd < 0) return;
  const int fd = std::exchange(m_fd, -1);
  // The descriptor is gone even when close reports EINTR.
  if (::close(fd) != 0 && errno != EINTR) ThrowErrno(errno);
}

void CFile::Abort() {
  if (m_fd < 0) return;
  ::close(std::exchange(m_fd, -1));
}
