#include "transport/TransportTempFile.h"

#include <quorvex/frame/ErrorFrame.h>
#include <quorvex/utility/Tovek.h>

namespace qx::transport {

TransportTempFile::TransportTempFile() {
  Tovek::tempname(m_path, nullptr);
  if (m_path[0]) Tovek::make_extension(m_path, Tovek::file_extension(Tovek::FILETYPE_XML));
}

TransportTempFile::~TransportTempFile() {
  try {
    Discard();
  } catch (...) {
    // Only reached when an operation is already failing on memory.
  }
}

void TransportTempFile::Discard() {
  if (m_discarded) return;
  m_discarded = true;
  if (!m_path[0]) return;
  const bool keep = KeepTempFiles(TempFileWMS) || KeepTempFiles(TempFileWFS) ||
                    KeepTempFiles(TempFileGeocode) || KeepTempFiles(TempFileRouting);
  if (!keep) Tovek::remove2(m_path);
}

} // namespace qx::transport
