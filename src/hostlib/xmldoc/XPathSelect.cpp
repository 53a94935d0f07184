/*
 * Evaluates XPath with the context kept by the document state and maps the resulting node set back
 * to NodeRefs. Attribute nodes and namespace copies become refs to the real attribute or
 * declaration.
 */
#include "XPathSelect.h"

#include "Namespaces.h"

#include <libxml/xpathInternals.h>

namespace qx::xmldoc {

namespace {

// Errors show as the result; nothing is printed.
void IgnoreError(void*, xmlError*) {}

} // namespace

std::optional<std::vector<NodeRef>> SelectNodes(DocumentState& state, const NodeRef& context,
                                                const std::string& expression) {
  xmlNode* contextNode = nullptr;
  switch (context.kind) {
  case NodeRef::Kind::Node:
    contextNode = context.node;
    break;
  case NodeRef::Kind::Attribute:
    contextNode = reinterpret_cast<xmlNode*>(context.attr);
    break;
  // A namespace declaration cannot serve as a context node.
  case NodeRef::Kind::Declaration:
    return std::nullopt;
  }
  // The context belongs to the state, so its node, size, position and prefix bindings are reset on
  // every call.
  xmlXPathContext* ctxt = state.XPathContext();
  if (!ctxt) return std::nullopt;
  ctxt->node = contextNode;
  ctxt->contextSize = -1;
  ctxt->proximityPosition = -1;
  ctxt->error = IgnoreError;
  // Clearing first keeps prefixes from an earlier SelectionNamespaces value from lingering.
  xmlXPathRegisteredNsCleanup(ctxt);
  for (const auto& [prefix, uri] : state.selectionNamespaces)
    if (xmlXPathRegisterNs(ctxt, X(prefix.c_str()), X(uri.c_str())) != 0) return std::nullopt;

  XPathObjectPtr result(xmlXPathEvalExpression(X(expression.c_str()), ctxt));
  // Results that are not node sets, such as count(...), give no list.
  if (!result || result->type != XPATH_NODESET) return std::nullopt;
  std::vector<NodeRef> nodes;
  xmlNodeSet* set = result->nodesetval;
  if (!set) return nodes;
  // Sorted into document order, so SelectSingleNode takes the first match.
  xmlXPathNodeSetSort(set);
  nodes.reserve(static_cast<std::size_t>(set->nodeNr));
  for (int i = 0; i < set->nodeNr; ++i) {
    xmlNode* node = set->nodeTab[i];
    if (node->type == XML_ATTRIBUTE_NODE) {
      nodes.push_back(NodeRef::OfAttribute(reinterpret_cast<xmlAttr*>(node)));
    } else if (node->type == XML_NAMESPACE_DECL) {
      // XPath hands out a copy whose `next` is the element it belongs to.
      auto* copy = reinterpret_cast<xmlNs*>(node);
      auto* element = reinterpret_cast<xmlNode*>(copy->next);
      // The copy is mapped to the declaration in scope for its prefix, so edits through the ref
      // change the tree.
      if (element && element->type == XML_ELEMENT_NODE)
        if (xmlNs* declaration = FindDeclaration(element, copy->prefix))
          nodes.push_back(NodeRef::OfDeclaration(element, declaration));
    } else {
      nodes.push_back(NodeRef::Of(node));
    }
  }
  return nodes;
}

} // namespace qx::xmldoc
