#pragma once

// Writing a document file.

#include "DocumentState.h"

#include <string>

namespace qx::xmldoc {

// Writes the tree, indented, with one XML declaration (the state's version,
// encoding and standalone flag) to the file at `path` (UTF-8). The text is
// made in full before the file is opened, so a document that cannot be
// written leaves the file as it was.
bool SaveDocument(DocumentState& state, const std::string& path);

} // namespace qx::xmldoc
