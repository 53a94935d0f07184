#include <quorvex/platform/Archive.h>
#include <quorvex/platform/Exceptions.h>
#include <quorvex/platform/LastError.h>

#include <cerrno>

namespace {

[[noreturn]] void ThrowWrite(DWORD code) {
  SetLastError(code);
  const auto os = static_cast<LONG>(code);
  throw CFileException(CFileException::OsErrorToCause(os), os);
}

} // namespace

CArchive::CArchive() = default;

CArchive::CArchive(std::FILE* stream) : m_stream(stream) {}

CArchive::~CArchive() {
  // The stream stays the caller's; only what is buffered is pushed out.
  // NOLINTNEXTLINE(cert-err33-c): no way to report here; the stream's error flag keeps it
  if (m_stream) std::fflush(m_stream);
}

void CArchive::Write(const void* data, unsigned count) {
  if (count == 0) return;
  if (data == nullptr) ThrowWrite(ERROR_INVALID_PARAMETER);
  if (m_stream == nullptr) {
    m_buffer.append(static_cast<const char*>(data), count);
    return;
  }
  errno = 0;
  if (std::fwrite(data, 1, count, m_stream) != count)
    ThrowWrite(errno != 0 ? WinErrorFromErrno(errno) : ERROR_GEN_FAILURE);
}

void CArchive::Flush() {
  if (m_stream == nullptr) return;
  errno = 0;
  if (std::fflush(m_stream) != 0)
    ThrowWrite(errno != 0 ? WinErrorFromErrno(errno) : ERROR_GEN_FAILURE);
}
