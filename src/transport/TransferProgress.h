#pragma once

// One body's progress, handed to the host's progress handler
// (QXSetProgressHandler) block by block.

#include <quorvex/platform/ProgressHandler.h>

#include <cstdint>
#include <string>

class CHttpFile;

namespace qx::transport {

class TransferProgress {
public:
  // Reports the start of the body; `total` is -1 when unknown.
  TransferProgress(const CHttpFile& file, QXProgressDirection direction, std::int64_t total);
  // The response body's progress; its total is the Content-Length, if any.
  // A body that the session decodes counts the bytes on the wire, which is
  // what that length measures.
  TransferProgress(const CHttpFile& file, QXProgressDirection direction);
  TransferProgress(const TransferProgress&) = delete;
  TransferProgress& operator=(const TransferProgress&) = delete;

  // `bytes` more moved; reports the new count.
  void Add(std::uint64_t bytes);

private:
  void Report() const;

  bool m_active;
  const CHttpFile* m_wire = nullptr; // counts the wire's bytes, not the caller's
  QXProgress m_progress{};
  std::string m_url;
};

} // namespace qx::transport
