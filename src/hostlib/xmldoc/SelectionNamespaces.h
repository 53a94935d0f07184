#pragma once

// The text of the "SelectionNamespaces" property: declarations such as
// xmlns:a='urn:a' xmlns:b="urn:b", separated by blanks.

#include <string>
#include <utility>
#include <vector>

namespace qx::xmldoc {

// The prefix bindings of `text`, in order (a later binding of a prefix
// replaces an earlier one). A default declaration (xmlns='...') is accepted
// and left out: XPath 1.0 has no default namespace. False for text that is
// not such a list; `bindings` is then unchanged.
bool ParseSelectionNamespaces(const std::string& text,
                              std::vector<std::pair<std::string, std::string>>& bindings);

} // namespace qx::xmldoc
