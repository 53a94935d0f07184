#pragma once

#include "common/UniqueFd.h"

#include <optional>
#include <string>

#include <sys/types.h>

namespace qx::transport {

// A response bound for a caller's file: written to a new private file beside
// it, which takes the caller's name only once the whole body is in, so that a
// failed transfer leaves the earlier file as it was. Removed unless
// committed. Where the folder lets nobody but its owner add a name (a file
// handed to the user in a shared folder, a read-only mount), there is no
// part file: Path() is the target itself, written in place as a plain write
// would, and Commit() has nothing to do.
class ResponsePartFile {
public:
  // Whether a part file can stand in for `target`: it names nothing yet, or
  // a writable regular file of this user's with no other link. Anything else
  // (a symbolic link, a device, a pipe, a file shared through hard links,
  // owned by another user or made read-only) is opened in place, as its
  // owner meant it to be.
  static bool CanReplace(const wchar_t* target);

  // Throws CFileException when the part file cannot be made for another
  // reason than the folder's permission (EACCES, EPERM, EROFS).
  explicit ResponsePartFile(const wchar_t* target);
  ~ResponsePartFile();
  ResponsePartFile(const ResponsePartFile&) = delete;
  ResponsePartFile& operator=(const ResponsePartFile&) = delete;

  // The file to write the body into.
  const wchar_t* Path() const noexcept { return m_widePath.c_str(); }
  // The part file open for writing, for a writer that writes through it
  // rather than opening Path() again; -1 in place. Closed by Commit and by
  // the destructor.
  int Descriptor() const noexcept { return m_fd.Get(); }

  // Gives the part file the mode and group of the file it replaces (a new
  // file: the mode a created file gets, or `created` when the caller read
  // it before) and then the target's name. Throws CFileException on failure.
  void Commit(std::optional<mode_t> created = std::nullopt);

private:
  std::string m_target;
  std::string m_path; // empty in place and once committed
  qx::UniqueFd m_fd;
  std::wstring m_widePath;
};

} // namespace qx::transport
