#pragma once

// Reading a document file safely: no DTD or external entity is fetched or
// read, nothing goes to the network, and entity expansion stays bounded.

#include "LibxmlHandles.h"

#include <string>
#include <string_view>

namespace qx::xmldoc {

enum class LoadOutcome { Unreadable, Malformed, Loaded };

// Sets libxml2 up once per process: initialised, and with an external
// entity loader that refuses every load for this library's parses.
void PrepareLibxml();
// Parses the file at `path` (UTF-8). `doc` receives the tree when Loaded.
LoadOutcome LoadDocument(const std::string& path, DocPtr& doc);
// Parses a document held in memory, under the same rules.
LoadOutcome LoadDocumentBytes(std::string_view bytes, DocPtr& doc);

} // namespace qx::xmldoc
