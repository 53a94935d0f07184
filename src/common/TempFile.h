#pragma once

// Unique temporary files, shared by the utility library's tempname and the
// transport's document files.

#include "common/UniqueFd.h"

#include <cstddef>
#include <string>

namespace qx::temp {

// Creates a new empty file "<directory>/<prefix>XXXXXX<suffix>" with six
// random characters, owner-only and atomically, in the temporary directory:
// TMPDIR when it names an existing directory by an absolute path that reads
// as UTF-8 (a path must survive the trip through a wide text), else /tmp.
// Returns its path as a wide text shorter than `limit` characters; empty, and
// no file made, when `prefix` or `suffix` holds a "/" or the path would not
// fit, or when the file cannot be made.
std::wstring CreateUnique(const std::string& prefix, const std::string& suffix, std::size_t limit);
// The same, and `file` holds the new file open for reading and writing.
std::wstring CreateUnique(const std::string& prefix, const std::string& suffix, std::size_t limit,
                          qx::UniqueFd& file);

} // namespace qx::temp
