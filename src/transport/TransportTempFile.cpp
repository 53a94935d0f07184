#include "transport/TransportTempFile.h"

#include "common/TempFile.h"
#include "common/Utf8.h"

#include <quorvex/frame/ErrorFrame.h>
#include <quorvex/utility/Tovek.h>

#include <cwchar>

namespace qx::transport {

// The file is made with its ".xml" extension at once: the name tempname and
// make_extension would give, without the rename between them, which cost a
// small document request a noticeable share of its time.
const wchar_t* TransportTempFile::Path() {
  m_pathGiven = true;
  return Make();
}

qx::UniqueFd TransportTempFile::TakeDescriptor() {
  Make();
  if (m_pathGiven) m_descriptor = qx::UniqueFd();
  return std::move(m_descriptor);
}

const wchar_t* TransportTempFile::Make() {
  if (m_made) return m_path;
  m_made = true;
  const std::wstring path = qx::temp::CreateUnique(
      "", qx::utf8::Encode(Tovek::file_extension(Tovek::FILETYPE_XML)), MAX_PATH, m_descriptor);
  if (!path.empty()) std::wmemcpy(m_path, path.c_str(), path.size() + 1);
  return m_path;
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
  m_descriptor = qx::UniqueFd();
  if (!m_path[0]) return;
  if (!KeepSwitchSet()) Tovek::remove2(m_path);
}

bool TransportTempFile::KeepSwitchSet() {
  return KeepTempFiles(TempFileWMS) || KeepTempFiles(TempFileWFS) ||
         KeepTempFiles(TempFileGeocode) || KeepTempFiles(TempFileRouting);
}

} // namespace qx::transport
