#pragma once

// A bound on what the entity references of a loaded tree stand for.
//
// Entity references stay references in the tree, but reading a text or
// evaluating XPath on it expands them; a document whose references add up to
// more than the bound is refused when it loads.

#include <libxml/tree.h>

#include <cstddef>

namespace qx::xmldoc {

inline constexpr std::size_t kEntityTextLimit = 16u << 20; // bytes

// Whether the text that all entity references of `doc` expand to stays
// within `limit` bytes.
bool EntityExpansionWithin(xmlDoc* doc, std::size_t limit);

} // namespace qx::xmldoc
