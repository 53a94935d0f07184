/*
 * Reports a body's transfer progress to one host handler kept in a single process-wide record.
 * QXSetProgressHandler writes the function and its user data under a mutex and mirrors whether one
 * is set into an atomic flag. A TransferProgress reads that flag once, when it is built, so a body
 * started with no handler installed does nothing on any later Add. Report copies the function and
 * data under the lock and calls the handler outside it.
 */
#include "transport/TransferProgress.h"

#include "transport/TransportFailure.h"

#include "platform_internet/RequestFacts.h"

#include <quorvex/platform/Internet.h>
#include <quorvex/platform/LastError.h>
#include <quorvex/utility/Tovek.h>

#include <atomic>
#include <charconv>
#include <mutex>

namespace qx::transport {
namespace {

struct InstalledHandler {
  std::mutex lock;
  // Read without the lock on every block, so that an exchange without a
  // handler pays one atomic load.
  std::atomic<bool> present{false};
  QXProgressHandlerFunction function = nullptr;
  void* userData = nullptr;
};

InstalledHandler& Installed() {
  static InstalledHandler handler;
  return handler;
}

// Gives -1 when the header is absent, holds anything besides digits, or overflows 64 bits: "1024"
// gives 1024, "12abc" stops early and gives -1. The thread's last error is restored afterwards, so
// a failed query leaves the caller's error code as it was.
std::int64_t ContentLength(const CHttpFile& file) {
  const DWORD lastError = GetLastError();
  std::wstring text;
  std::int64_t length = -1;
  if (file.QueryInfo(HTTP_QUERY_CONTENT_LENGTH, text)) {
    const std::string digits = Tovek::WStringToString(text.c_str());
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec == std::errc() && end == digits.data() + digits.size() && value >= 0) length = value;
  }
  SetLastError(lastError);
  return length;
}

} // namespace

TransferProgress::TransferProgress(const CHttpFile& file, QXProgressDirection direction,
                                   std::int64_t total)
    : m_active(Installed().present.load(std::memory_order_relaxed)) {
  if (!m_active) return;
  m_url = Tovek::WStringToString(ShownUrl(file.GetFileURL().c_str()).c_str());
  m_progress.direction = direction;
  m_progress.bytesTotal = total;
  // m_url owns the text this pointer shows the handler; copying is deleted so the pointer cannot
  // outlive it.
  m_progress.url = m_url.c_str();
  Report();
}

// Content-Length is queried only when a handler is present, so an exchange without one skips the
// header query.
TransferProgress::TransferProgress(const CHttpFile& file, QXProgressDirection direction)
    : TransferProgress(file, direction,
                       Installed().present.load(std::memory_order_relaxed) ? ContentLength(file)
                                                                           : -1) {
  if (m_active && direction == QXProgressReceiving && qx::inet::BodyIsDecoded(file)) m_wire = &file;
}

void TransferProgress::Add(std::uint64_t bytes) {
  if (!m_active) return;
  if (m_wire)
    m_progress.bytesDone = qx::inet::BodyBytesOnWire(*m_wire);
  else
    m_progress.bytesDone += bytes;
  Report();
}

void TransferProgress::Report() const {
  QXProgressHandlerFunction function;
  void* userData;
  {
    std::lock_guard guard(Installed().lock);
    function = Installed().function;
    userData = Installed().userData;
  }
  if (!function) return;
  try {
    function(&m_progress, userData);
  } catch (...) {
    // A host's display problem must not end the transfer.
  }
}

} // namespace qx::transport

extern "C" void QXSetProgressHandler(QXProgressHandlerFunction handler, void* userData) {
  auto& installed = qx::transport::Installed();
  std::lock_guard guard(installed.lock);
  installed.function = handler;
  installed.userData = userData;
  // Relaxed order is enough: the flag is only a shortcut, and the function and data are always
  // read under the lock.
  installed.present.store(handler != nullptr, std::memory_order_relaxed);
}
