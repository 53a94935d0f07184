#pragma once

#include "common/UniqueFd.h"

#include <quorvex/platform/WinTypes.h>

namespace qx::transport {

// A temporary XML file of one document operation: a new unique file named by
// the utility library, made when it is first asked for (an operation that
// never needs it makes none), removed afterwards unless the host's registry
// asks to keep temporary files.
class TransportTempFile {
public:
  TransportTempFile() = default;
  ~TransportTempFile();
  TransportTempFile(const TransportTempFile&) = delete;
  TransportTempFile& operator=(const TransportTempFile&) = delete;

  // The full path, the file made at the first call; empty when no file
  // could be made.
  const wchar_t* Path();
  // The descriptor the file was made with, open for writing, while the file
  // is still empty: before anyone was given its path (the file is made if
  // need be). Invalid otherwise; the writer then opens the file by name.
  qx::UniqueFd TakeDescriptor();
  // Whether Path() made the file.
  bool Made() const noexcept { return m_made && m_path[0] != L'\0'; }
  // Removes the file unless a keep switch is set; the switches are read anew
  // on each call. Does nothing after the first call.
  void Discard();
  // Whether the host's registry asks to keep temporary files (any switch).
  static bool KeepSwitchSet();

private:
  const wchar_t* Make();

  wchar_t m_path[MAX_PATH] = {};
  qx::UniqueFd m_descriptor;
  bool m_pathGiven = false; // someone may have written the file by name
  bool m_made = false;      // asked for, whether or not a file could be made
  bool m_discarded = false;
};

} // namespace qx::transport
