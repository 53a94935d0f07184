#pragma once

#include <quorvex/platform/Exceptions.h>
#include <quorvex/platform/WinTypes.h>

#include <cstdint>
#include <string>

// A file over a POSIX descriptor (opened close-on-exec). Failures throw
// CFileException carrying the Windows code that matches errno, and set the
// thread's last error.
//
// modeCreate creates the file and empties an existing one unless
// modeNoTruncate is given. A directory cannot be opened (access denied).
// Share modes are advisory flock locks taken without waiting: shareExclusive
// an exclusive lock, shareDenyWrite and shareDenyRead a shared one,
// shareDenyNone and shareCompat none. A conflicting lock held through another
// CFile (or any other flock user) fails with ERROR_SHARING_VIOLATION (32);
// openers that take no lock are not kept out.
class CFile {
public:
  enum OpenFlags : UINT {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareCompat = 0x0000,
    shareExclusive = 0x0010,
    shareDenyWrite = 0x0020,
    shareDenyRead = 0x0030,
    shareDenyNone = 0x0040,
    modeNoInherit = 0x0080,
    modeCreate = 0x1000,
    modeNoTruncate = 0x2000,
    typeText = 0x4000,
    typeBinary = 0x8000
  };

  CFile();
  // Opens the file; throws CFileException on failure.
  CFile(const wchar_t* fileName, UINT openFlags);
  virtual ~CFile();
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  // Opens the file (closing one already open); false on failure, with the
  // cause in `error` when given.
  virtual bool Open(const wchar_t* fileName, UINT openFlags, CFileException* error = nullptr);
  // Reads until `count` bytes or the end; 0 at the end.
  virtual UINT Read(void* buffer, UINT count);
  // Writes all `count` bytes (ERROR_DISK_FULL when the disk fills).
  virtual void Write(const void* buffer, UINT count);
  virtual std::uint64_t GetLength() const;
  // The new position from the start.
  virtual std::uint64_t Seek(std::int64_t offset, UINT from);
  virtual void Flush();
  // Closes the file; nothing happens when none is open.
  virtual void Close();
  // Closes without throwing.
  virtual void Abort();
  bool IsOpen() const { return m_fd >= 0; }
  const std::wstring& GetFilePath() const { return m_path; }

  enum SeekPosition { begin = 0, current = 1, end = 2 };

private:
  [[noreturn]] void Throw(DWORD winError) const;
  [[noreturn]] void ThrowErrno(int err) const;
  void CheckOpen() const;
  int m_fd = -1;
  std::wstring m_path;
};
