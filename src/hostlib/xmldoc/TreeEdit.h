#pragma once

// Changes to the tree that documents and nodes share: appending, removing,
// and replacing a node's text.

#include "DocumentState.h"
#include "NodeRef.h"

#include <string>

namespace qx::xmldoc {

// Moves `child` (a node of this document) to the end of `parent`'s children.
// `parent` is an element or the document node. Refuses what would not give a
// well-formed tree: a node under itself, a second document element, text at
// the top level, an attribute.
bool AppendNode(DocumentState& state, xmlNode* parent, xmlNode* child);
// Appends a top-level node. A processing instruction "xml" is not linked: it
// sets the XML declaration that saving writes.
bool AppendToDocument(DocumentState& state, xmlNode* child);
// Unlinks `child` from `parent`; the document keeps it until it ends.
bool RemoveNode(DocumentState& state, xmlNode* parent, xmlNode* child);
// Replaces the text of an element (all its children), an attribute, a
// namespace declaration, or a text, comment or processing instruction node.
bool ReplaceText(DocumentState& state, const NodeRef& ref, const std::string& text);

} // namespace qx::xmldoc
