/*
 * Gives a new file, before it takes a target's name, the target's group and permission bits, or
 * else the mode a fresh file would get under the process umask.
 */
#include "common/ReplacedFileMode.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

namespace qx::files {

mode_t CreatedFileMode(mode_t requested) {
  // The Umask field is octal: 0027 turns the requested 0666 into 0640.
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("Umask:", 0) == 0)
      return requested & ~static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8)) & 07777;
  // Without a readable Umask field, 022 is assumed: 0666 gives 0644.
  return requested & ~mode_t{022};
}

namespace {

int TakeOverMode(const std::string& part, const std::string& target, bool readOnly,
                 const mode_t* created) {
  constexpr mode_t kWrite = S_IWUSR | S_IWGRP | S_IWOTH;
  mode_t mode = 0;
  struct stat existing {};
  // A chown refused with EPERM is ignored, and the new file keeps its own group.
  if (::stat(target.c_str(), &existing) == 0) {
    // Group first: a change of group may clear the set-group-ID bit.
    if (::chown(part.c_str(), static_cast<uid_t>(-1), existing.st_gid) != 0 && errno != EPERM)
      return errno;
    mode = existing.st_mode & 07777;
  } else {
    mode = created ? *created : CreatedFileMode();
  }
  // Write bits are cleared after the mode is chosen, so 0644 becomes 0444.
  if (readOnly) mode &= ~kWrite;
  return ::chmod(part.c_str(), mode) == 0 ? 0 : errno;
}

} // namespace

int TakeOverMode(const std::string& part, const std::string& target, bool readOnly) {
  return TakeOverMode(part, target, readOnly, nullptr);
}

int TakeOverMode(const std::string& part, const std::string& target, mode_t created) {
  return TakeOverMode(part, target, false, &created);
}

} // namespace qx::files
