#pragma once

#include <quorvex/platform/Exceptions.h>
#include <quorvex/platform/WinTypes.h>

#include <cstdint>
#include <string>

// A file over a POSIX descriptor. Failures throw CFileException carrying the
// Windows code that matches errno, and set the thread's last error.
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

  // Opens the file; false on failure, with the cause in `error` when given.
  virtual bool Open(const wchar_t* fileName, UINT openFlags, CFileException* error = nullptr);
  virtual UINT Read(void* buffer, UINT count);
  virtual void Write(const void* buffer, UINT count);
  virtual std::uint64_t GetLength() const;
  virtual std::uint64_t Seek(std::int64_t offset, UINT from);
  virtual void Flush();
  virtual void Close();
  // Closes without throwing.
  virtual void Abort();
  bool IsOpen() const { return m_fd >= 0; }
  const std::wstring& GetFilePath() const { return m_path; }

  enum SeekPosition { begin = 0, current = 1, end = 2 };

private:
  [[noreturn]] void ThrowErrno(int err) const;
  int m_fd = -1;
  std::wstring m_path;
};
