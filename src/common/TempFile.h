#pragma once

// Unique temporary files, shared by the utility library's tempname and the
// transport's document files.

#include <string>

namespace qx::temp {

// The temporary directory: TMPDIR when it names an existing directory by an
// absolute path that reads as UTF-8 (a path must survive the trip through a
// wide text), else /tmp. No trailing slash; empty for the root.
std::string Directory();

// Creates a new empty file "<directory>/<prefix>XXXXXX<suffix>" with six
// random characters, owner-only and atomically, and returns its path; empty
// when none could be made or `prefix` or `suffix` holds a "/".
std::string CreateUnique(const std::string& directory, const std::string& prefix,
                         const std::string& suffix);

} // namespace qx::temp
