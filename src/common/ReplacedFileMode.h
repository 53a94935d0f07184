#pragma once

// The mode a download's new file takes when it replaces the caller's file:
// the one that file has, so that a private file stays private.

#include <string>

#include <sys/types.h>

namespace qx::files {

// The mode of a file created now with the permission bits `requested`: the
// process's umask applied. The umask is read where reading does not change
// it for other threads.
mode_t CreatedFileMode(mode_t requested = 0666);

// Gives `part`, a new file about to take the name `target`, the group and
// mode of the file that `target` names now, or CreatedFileMode() when it
// names nothing. `readOnly` takes away every write permission. 0 or an
// errno value.
int TakeOverMode(const std::string& part, const std::string& target, bool readOnly = false);
// The same with `created`, a CreatedFileMode() read before, for a target
// that names nothing: for many files made at once.
int TakeOverMode(const std::string& part, const std::string& target, mode_t created);

} // namespace qx::files
