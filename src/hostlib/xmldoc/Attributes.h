#pragma once

// An element's attributes and namespace declarations, addressed by
// qualified name; "xmlns" and "xmlns:p" name declarations.

#include "DocumentState.h"
#include "NodeRef.h"

#include <optional>
#include <string>
#include <vector>

namespace qx::xmldoc {

// The value of the attribute or declaration, or nothing when absent.
std::optional<std::string> GetAttributeValue(xmlNode* element, const std::string& name);
// Sets an attribute, or declares a namespace for an "xmlns" name. A prefixed
// name whose prefix is in scope puts the attribute in that namespace;
// otherwise the name is kept as it is until the prefix comes into scope.
bool SetAttributeValue(DocumentState& state, xmlNode* element, const std::string& name,
                       const std::string& value);
// Removes the attribute, or a declaration that nothing uses; false if absent.
bool RemoveAttributeNamed(xmlNode* element, const std::string& name);
// The element's declarations, then its attributes, each in document order.
std::vector<NodeRef> ListAttributes(xmlNode* element);

} // namespace qx::xmldoc
