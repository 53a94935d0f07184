#pragma once

// What a node object stands for: a node of the tree, or an attribute or a
// namespace declaration of an element.

#include <libxml/tree.h>

namespace qx::xmldoc {

struct NodeRef {
  enum class Kind { Node, Attribute, Declaration };

  Kind kind = Kind::Node;
  // The node itself, or the element that holds the attribute or declaration.
  xmlNode* node = nullptr;
  xmlAttr* attr = nullptr;
  xmlNs* ns = nullptr;

  static NodeRef Of(xmlNode* node) { return {Kind::Node, node, nullptr, nullptr}; }
  static NodeRef OfAttribute(xmlAttr* attr) {
    return {Kind::Attribute, attr->parent, attr, nullptr};
  }
  static NodeRef OfDeclaration(xmlNode* element, xmlNs* ns) {
    return {Kind::Declaration, element, nullptr, ns};
  }
};

} // namespace qx::xmldoc
