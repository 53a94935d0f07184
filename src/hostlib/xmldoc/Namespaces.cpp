/*
 * Keeps element and attribute names consistent with the namespace declarations in scope, so the
 * tree saves as it reads. SettleNamespaces walks a subtree in document order. Each name either
 * reuses an in-scope declaration with the same prefix and URI, or has its namespace declared on
 * the element; a name written plainly as "p:x" becomes x in p's namespace once p is bound. Strict
 * mode reports names left unbound.
 */
#include "Namespaces.h"

#include <cstring>

namespace qx::xmldoc {

namespace {

bool HrefEqual(const xmlNs* a, const xmlChar* href) {
  return xmlStrEqual(a->href ? a->href : X(""), href ? href : X(""));
}

// The next element of the subtree in document order, or null at its end.
xmlNode* NextElement(xmlNode* top, xmlNode* cur) {
  for (xmlNode* child = cur->children; child; child = child->next)
    if (child->type == XML_ELEMENT_NODE) return child;
  // Climbs no higher than top, so the walk stays inside the subtree.
  while (cur != top) {
    for (xmlNode* sibling = cur->next; sibling; sibling = sibling->next)
      if (sibling->type == XML_ELEMENT_NODE) return sibling;
    cur = cur->parent;
  }
  return nullptr;
}

// Declares `href` on `element` under `prefix`, or under a numbered variant
// when the element itself already binds that prefix to another URI.
xmlNs* Declare(xmlNode* element, const xmlChar* href, const xmlChar* prefix) {
  bool ownClash = false;
  for (xmlNs* ns = element->nsDef; ns; ns = ns->next)
    if (xmlStrEqual(ns->prefix, prefix)) ownClash = true;
  // Only the element's own declarations clash; one made here shadows any binding of the prefix
  // above.
  if (!ownClash) return xmlNewNs(element, href, prefix);
  // The default gets ns1, ns2 and so on, and prefix p gets p1, p2, skipping any variant bound in
  // scope.
  const std::string base = prefix ? C(prefix) : "ns";
  for (int n = 1; n < 10000; ++n) {
    const std::string candidate = base + std::to_string(n);
    if (!FindDeclaration(element, X(candidate.c_str())))
      return xmlNewNs(element, href, X(candidate.c_str()));
  }
  return nullptr;
}

// Splits "p:x" into p and x; false for a name without a prefix.
bool SplitPrefixed(const xmlChar* name, std::string& prefix, std::string& local) {
  const char* colon = std::strchr(C(name), ':');
  if (!colon || colon == C(name) || !colon[1]) return false;
  prefix.assign(C(name), colon);
  local.assign(colon + 1);
  return true;
}

bool SettleElementName(DocumentState& state, xmlNode* element, bool inTree, bool strict) {
  if (xmlNs* ns = element->ns) {
    xmlNs* found = FindDeclaration(element, ns->prefix);
    if (found == ns) return true;
    if (found && HrefEqual(found, ns->href)) {
      element->ns = found;
    } else if (!state.IsLoose(ns) || inTree) {
      xmlNs* declared = Declare(element, ns->href, ns->prefix);
      if (!declared) return false;
      element->ns = declared;
    }
    return true;
  }
  std::string prefix, local;
  if (SplitPrefixed(element->name, prefix, local)) {
    xmlNs* found = FindDeclaration(element, X(prefix.c_str()));
    // Only a binding to a non-empty URI resolves the prefix; the name then becomes its local part.
    if (found && found->href && *found->href) {
      xmlNodeSetName(element, X(local.c_str()));
      element->ns = found;
      return true;
    }
    // An unbound prefix leaves the name as written; only strict mode counts it as a failure.
    return !strict;
  }
  // An element in no namespace must not fall into a default namespace
  // declared above it.
  if (inTree || strict) {
    xmlNs* def = FindDeclaration(element, nullptr);
    if (def && def->href && *def->href) {
      bool own = false;
      for (xmlNs* ns = element->nsDef; ns; ns = ns->next)
        if (ns == def) own = true;
      // A default declared on the element itself applies to it; one inherited from above is
      // cancelled here by an empty default declaration.
      if (own)
        element->ns = def; // as the saved file will read
      else if (!xmlNewNs(element, X(""), nullptr))
        return false;
    }
  }
  return true;
}

bool SettleAttribute(DocumentState& state, xmlNode* element, xmlAttr* attr, bool inTree,
                     bool strict) {
  if (xmlNs* ns = attr->ns) {
    if (xmlStrEqual(ns->href, XML_XML_NAMESPACE)) return true;
    // An attribute namespace without a prefix is never looked up in scope; when it is declared, it
    // gets prefix ns or a numbered variant.
    xmlNs* found = ns->prefix ? FindDeclaration(element, ns->prefix) : nullptr;
    if (found == ns) return true;
    if (found && HrefEqual(found, ns->href)) {
      attr->ns = found;
    } else if (!state.IsLoose(ns) || inTree) {
      xmlNs* declared = Declare(element, ns->href, ns->prefix ? ns->prefix : X("ns"));
      if (!declared) return false;
      attr->ns = declared;
    }
    return true;
  }
  std::string prefix, local;
  if (!SplitPrefixed(attr->name, prefix, local)) return true;
  xmlNs* found = FindDeclaration(element, X(prefix.c_str()));
  if (!found || !found->href || !*found->href) return !strict;
  // Both forms exist: the plain value, set last, overwrites the namespaced one, and the plain
  // attribute is freed.
  if (xmlHasNsProp(element, X(local.c_str()), found->href)) {
    // The same attribute set both ways: the plain one was set last.
    XmlCharPtr value(xmlNodeGetContent(reinterpret_cast<xmlNode*>(attr)));
    if (!xmlSetNsProp(element, found, X(local.c_str()), value ? value.get() : X(""))) return false;
    xmlRemoveProp(attr);
    return true;
  }
  xmlNodeSetName(reinterpret_cast<xmlNode*>(attr), X(local.c_str()));
  attr->ns = found;
  return true;
}

} // namespace

std::string QualifiedName(const xmlNs* ns, const xmlChar* localName) {
  std::string name;
  if (ns && ns->prefix) {
    name = C(ns->prefix);
    name += ':';
  }
  if (localName) name += C(localName);
  return name;
}

xmlNs* FindDeclaration(xmlNode* element, const xmlChar* prefix) {
  if (!element) return nullptr;
  // The xml prefix is never declared in the tree; libxml2's search supplies its implicit binding.
  if (prefix && xmlStrEqual(prefix, X("xml"))) return xmlSearchNs(element->doc, element, prefix);
  // Stops at the first non-element parent, so a detached subtree sees only its own declarations; a
  // null prefix finds the nearest default.
  for (xmlNode* n = element; n && n->type == XML_ELEMENT_NODE; n = n->parent)
    for (xmlNs* ns = n->nsDef; ns; ns = ns->next)
      if (xmlStrEqual(ns->prefix, prefix)) return ns;
  return nullptr;
}

xmlNs* FindPrefix(DocumentState& state, xmlNode* element, const xmlChar* prefix) {
  if (xmlNs* ns = FindDeclaration(element, prefix)) return ns;
  // Also accepts a loose namespace that an element on the chain uses but no element declares.
  for (xmlNode* n = element; n && n->type == XML_ELEMENT_NODE; n = n->parent)
    if (n->ns && state.IsLoose(n->ns) && xmlStrEqual(n->ns->prefix, prefix)) return n->ns;
  return nullptr;
}

bool IsInTree(const xmlNode* node) {
  while (node && node->parent)
    node = node->parent;
  return node && node->type == XML_DOCUMENT_NODE;
}

bool SettleNamespaces(DocumentState& state, xmlNode* top, bool strict) {
  if (!top || top->type != XML_ELEMENT_NODE) return true;
  const bool inTree = IsInTree(top);
  bool settled = true;
  // An element is settled before its attributes and descendants, so declarations made on it are in
  // scope for them.
  for (xmlNode* element = top; element; element = NextElement(top, element)) {
    if (!SettleElementName(state, element, inTree, strict)) settled = false;
    for (xmlAttr* attr = element->properties; attr;) {
      xmlAttr* next = attr->next; // SettleAttribute may free attr
      if (!SettleAttribute(state, element, attr, inTree, strict)) settled = false;
      attr = next;
    }
  }
  return settled;
}

bool DeclarationInUse(xmlNode* top, const xmlNs* declaration) {
  if (!top || top->type != XML_ELEMENT_NODE) return false;
  for (xmlNode* element = top; element; element = NextElement(top, element)) {
    if (element->ns == declaration) return true;
    for (xmlAttr* attr = element->properties; attr; attr = attr->next)
      if (attr->ns == declaration) return true;
  }
  return false;
}

} // namespace qx::xmldoc
