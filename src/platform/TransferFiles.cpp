#include "platform/TransferFiles.h"

#include <quorvex/platform/LastError.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace qx::platform {
namespace {

// One system call per piece, as curl's own tool makes about one per 16 to
// 100 KiB. Writes stay moderate: measured here, the page cache took 256 KiB
// writes at twice the system time of 64 KiB ones.
constexpr std::size_t kReadAheadSize = std::size_t{256} * 1024;
constexpr std::size_t kWriteBehindSize = std::size_t{64} * 1024;

} // namespace

ReadAheadFile::ReadAheadFile(const wchar_t* path)
    : m_file(path, CFile::modeRead), m_buffer(new char[kReadAheadSize]) {}

UINT ReadAheadFile::Next(const char*& data, UINT count) {
  const std::size_t wanted = std::min<std::size_t>(count, kReadAheadSize);
  if (m_end - m_begin < wanted && !m_atEnd) {
    // The rest moves to the front and the file fills the buffer behind it.
    const std::size_t rest = m_end - m_begin;
    std::memmove(m_buffer.get(), m_buffer.get() + m_begin, rest);
    m_begin = 0;
    m_end = rest;
    const auto asked = static_cast<UINT>(kReadAheadSize - rest);
    const UINT got = m_file.Read(m_buffer.get() + rest, asked);
    // CFile::Read returns less than asked only at the end.
    m_atEnd = got < asked;
    m_end += got;
  }
  const std::size_t piece = std::min(wanted, m_end - m_begin);
  data = m_buffer.get() + m_begin;
  m_begin += piece;
  return static_cast<UINT>(piece);
}

WriteBehindFile::WriteBehindFile(const wchar_t* path, UINT openFlags)
    : m_file(path, openFlags), m_buffer(new char[kWriteBehindSize]) {}

WriteBehindFile::WriteBehindFile(qx::UniqueFd file, const wchar_t* path)
    : m_descriptor(std::move(file)), m_descriptorPath(path ? path : L""),
      m_buffer(new char[kWriteBehindSize]) {
  if (!m_descriptor.Valid()) Throw(ERROR_INVALID_HANDLE);
}

WriteBehindFile::~WriteBehindFile() {
  if (m_failed || !(m_file.IsOpen() || m_descriptor.Valid())) return;
  try {
    WriteGathered();
  } catch (...) {
    // The exchange is already failing for another reason, which it reports.
  }
}

void WriteBehindFile::WriteGathered() {
  if (m_used == 0) return;
  const std::size_t used = m_used;
  m_used = 0;
  try {
    if (m_descriptor.Valid())
      WriteDescriptor(m_buffer.get(), used);
    else
      m_file.Write(m_buffer.get(), static_cast<UINT>(used));
  } catch (...) {
    m_failed = true;
    throw;
  }
}

// As CFile::Write reports its failures.
void WriteBehindFile::WriteDescriptor(const char* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t n = ::write(m_descriptor.Get(), bytes, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      Throw(errno == EBADF ? ERROR_ACCESS_DENIED : WinErrorFromErrno(errno));
    }
    if (n == 0) Throw(ERROR_DISK_FULL);
    bytes += n;
    count -= static_cast<std::size_t>(n);
  }
}

void WriteBehindFile::Throw(DWORD code) const {
  SetLastError(code);
  const auto error = static_cast<LONG>(code);
  throw CFileException(CFileException::OsErrorToCause(error), error, m_descriptorPath);
}

void WriteBehindFile::Write(const void* bytes, UINT count) {
  const auto* in = static_cast<const char*>(bytes);
  if (count > 0 && !in) { // throws as an unbuffered write does
    if (m_descriptor.Valid()) Throw(ERROR_INVALID_PARAMETER);
    m_file.Write(in, count);
  }
  while (count > 0) {
    const std::size_t piece = std::min<std::size_t>(count, kWriteBehindSize - m_used);
    std::memcpy(m_buffer.get() + m_used, in, piece);
    m_used += piece;
    in += piece;
    count -= static_cast<UINT>(piece);
    if (m_used == kWriteBehindSize) WriteGathered();
  }
}

void WriteBehindFile::Close() {
  if (!m_failed) WriteGathered();
  if (m_descriptor.Valid()) {
    // The descriptor is gone even when close reports EINTR.
    if (::close(m_descriptor.Release()) != 0 && errno != EINTR) Throw(WinErrorFromErrno(errno));
    return;
  }
  m_file.Close();
}

} // namespace qx::platform
