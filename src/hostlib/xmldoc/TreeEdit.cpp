/*
 * Carries out tree edits on libxml nodes while keeping DocumentState in step. A node linked into
 * the tree is untracked, a node unlinked is tracked again, and namespace references are settled
 * after each move. Text replacement dispatches on the NodeRef kind and refuses text that would end
 * a comment, instruction or CDATA section early.
 */
#include "TreeEdit.h"

#include "Namespaces.h"
#include "XmlDeclaration.h"

namespace qx::xmldoc {

namespace {

// Only node types that can be children of an element or of the document are moved; attributes and
// documents, among others, are refused.
bool IsAppendable(const xmlNode* node) {
  switch (node->type) {
  case XML_ELEMENT_NODE:
  case XML_TEXT_NODE:
  case XML_CDATA_SECTION_NODE:
  case XML_COMMENT_NODE:
  case XML_PI_NODE:
  case XML_ENTITY_REF_NODE:
    return true;
  default:
    return false;
  }
}

// Walks up from `node`: true when `candidate` is `node` or one of its ancestors.
bool IsAncestorOrSelf(const xmlNode* candidate, const xmlNode* node) {
  for (; node; node = node->parent)
    if (node == candidate) return true;
  return false;
}

// Links by hand: xmlAddChild would merge adjacent text nodes and free `child`.
void LinkLast(xmlNode* parent, xmlNode* child) {
  child->parent = parent;
  child->next = nullptr;
  child->prev = parent->last;
  if (parent->last)
    parent->last->next = child;
  else
    parent->children = child;
  parent->last = child;
}

void FreeChildren(DocumentState& state, xmlNode* node) {
  // next is saved before the child is freed, and the state forgets the subtree before its memory
  // goes.
  for (xmlNode* child = node->children; child;) {
    xmlNode* next = child->next;
    state.ForgetSubtree(child);
    xmlUnlinkNode(child);
    xmlFreeNode(child);
    child = next;
  }
}

bool SetElementText(DocumentState& state, xmlNode* element, const std::string& text) {
  xmlNode* textNode = nullptr;
  // The new text node is made before the old children are freed, so a failed allocation leaves the
  // element unchanged. Empty text leaves the element with no children.
  if (!text.empty()) {
    textNode = xmlNewDocTextLen(element->doc, X(text.c_str()), static_cast<int>(text.size()));
    if (!textNode) return false;
  }
  FreeChildren(state, element);
  if (textNode) LinkLast(element, textNode);
  return true;
}

bool SetDeclarationHref(xmlNs* ns, const std::string& href) {
  // A prefixed declaration cannot have an empty URI; the default one can, which undeclares it.
  if (ns->prefix && href.empty()) return false;
  // The copy is made before the old URI is freed, so a failed copy leaves the declaration intact.
  xmlChar* copy = xmlStrdup(X(href.c_str()));
  if (!copy) return false;
  xmlFree(const_cast<xmlChar*>(ns->href));
  ns->href = copy;
  return true;
}

} // namespace

bool AppendNode(DocumentState& state, xmlNode* parent, xmlNode* child) {
  xmlDoc* doc = state.Doc();
  if (!parent || !child || child->doc != doc || !IsAppendable(child)) return false;
  if (parent->type == XML_DOCUMENT_NODE) {
    // A document node is accepted only if it is this document's own.
    if (parent != reinterpret_cast<xmlNode*>(doc)) return false;
    if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE ||
        child->type == XML_ENTITY_REF_NODE)
      return false;
    if (child->type == XML_ELEMENT_NODE) {
      xmlNode* root = xmlDocGetRootElement(doc);
      // Appending the existing root again is allowed and moves it to the end; a second element is
      // not.
      if (root && root != child) return false;
    }
  } else if (parent->type != XML_ELEMENT_NODE || parent->doc != doc) {
    return false;
  }
  if (child->type == XML_PI_NODE && xmlStrEqual(child->name, X("xml"))) return false;
  // Refuses a move that would put the child inside itself or its own subtree.
  if (IsAncestorOrSelf(child, parent)) return false;

  // Settling runs after linking, so the declarations of the new ancestors are in scope for the
  // moved subtree.
  xmlUnlinkNode(child);
  LinkLast(parent, child);
  state.Untrack(child);
  SettleNamespaces(state, child, false);
  return true;
}

bool AppendToDocument(DocumentState& state, xmlNode* child) {
  xmlDoc* doc = state.Doc();
  if (!child || child->doc != doc) return false;
  if (child->type != XML_PI_NODE || !xmlStrEqual(child->name, X("xml")))
    return AppendNode(state, reinterpret_cast<xmlNode*>(doc), child);
  XmlDeclaration declaration;
  if (!ParseXmlDeclaration(child->content ? C(child->content) : "", declaration)) return false;
  state.declarationVersion = declaration.version;
  // An encoding left out of the declaration is recorded as "UTF-8". The instruction itself stays
  // detached.
  state.declarationEncoding = declaration.encoding.empty() ? "UTF-8" : declaration.encoding;
  state.declarationStandalone = declaration.standalone;
  return true;
}

bool RemoveNode(DocumentState& state, xmlNode* parent, xmlNode* child) {
  // Only a direct child of `parent` is removed.
  if (!parent || !child || child->parent != parent || !IsAppendable(child)) return false;
  xmlUnlinkNode(child);
  state.TrackDetached(child);
  // The subtree may use declarations of its former ancestors.
  SettleNamespaces(state, child, false);
  return true;
}

bool ReplaceText(DocumentState& state, const NodeRef& ref, const std::string& text) {
  switch (ref.kind) {
  case NodeRef::Kind::Attribute:
    return xmlSetNsProp(ref.node, ref.attr->ns, ref.attr->name, X(text.c_str())) != nullptr;
  case NodeRef::Kind::Declaration:
    return SetDeclarationHref(ref.ns, text);
  case NodeRef::Kind::Node:
    break;
  }
  xmlNode* node = ref.node;
  switch (node->type) {
  case XML_ELEMENT_NODE:
    return SetElementText(state, node, text);
  case XML_COMMENT_NODE:
    // A comment may not hold "--" or end with "-", which would run into its closing "-->".
    if (text.find("--") != std::string::npos || (!text.empty() && text.back() == '-')) return false;
    break;
  case XML_PI_NODE:
    if (text.find("?>") != std::string::npos) return false;
    break;
  case XML_TEXT_NODE:
  case XML_CDATA_SECTION_NODE:
    break;
  default:
    return false;
  }
  if (node->type == XML_CDATA_SECTION_NODE && text.find("]]>") != std::string::npos) return false;
  xmlNodeSetContent(node, X(text.c_str()));
  return true;
}

} // namespace qx::xmldoc
