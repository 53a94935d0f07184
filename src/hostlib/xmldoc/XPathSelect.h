#pragma once

// XPath 1.0 selection relative to a node.

#include "DocumentState.h"
#include "NodeRef.h"

#include <optional>
#include <string>
#include <vector>

namespace qx::xmldoc {

// The nodes that `expression` selects from `context`, in document order, with
// the document's selection prefixes bound. Empty when the expression is not
// valid or gives no node set.
std::optional<std::vector<NodeRef>> SelectNodes(DocumentState& state, const NodeRef& context,
                                                const std::string& expression);

} // namespace qx::xmldoc
