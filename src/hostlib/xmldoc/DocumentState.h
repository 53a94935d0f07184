#pragma once

// What a document and every node and list it hands out share: the libxml2
// tree, the nodes outside it that the document still owns, and the settings
// of XPath selection and of the XML declaration.

#include "LibxmlHandles.h"

#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace qx::xmldoc {

class DocumentState {
public:
  DocumentState();
  ~DocumentState();
  DocumentState(const DocumentState&) = delete;
  DocumentState& operator=(const DocumentState&) = delete;

  xmlDoc* Doc() const { return doc_.get(); }
  // Takes `doc` as the new tree (a new empty one when null). The old tree and
  // every node outside it are freed; nodes handed out before are void.
  void Replace(xmlDoc* doc);

  // A node outside the tree that the document frees at the end unless it has
  // been linked under another node by then.
  void TrackDetached(xmlNode* node);
  // `node` now hangs under another node, which answers for it.
  void Untrack(xmlNode* node) { detached_.erase(node); }
  // Forgets the nodes of the subtree under `node` (inclusive): libxml2 is
  // about to free them.
  void ForgetSubtree(xmlNode* node);

  // A namespace that no element declares yet, for an element made outside
  // the tree; owned here until the document ends.
  xmlNs* NewLooseNamespace(const xmlChar* href, const xmlChar* prefix);
  bool IsLoose(const xmlNs* ns) const {
    return looseNamespaces_.count(const_cast<xmlNs*>(ns)) != 0;
  }

  // One XPath context for the current tree, made at first use: making one
  // registers every XPath function, which cost more than most selections.
  // The caller sets its node and namespaces for each evaluation.
  xmlXPathContext* XPathContext();

  // Prefix bindings for XPath ("SelectionNamespaces").
  std::vector<std::pair<std::string, std::string>> selectionNamespaces;
  // The XML declaration SaveFile writes.
  std::string declarationVersion = "1.0";
  std::string declarationEncoding = "UTF-8";
  int declarationStandalone = -1;

private:
  void FreeDetached();

  DocPtr doc_;
  XPathContextPtr xpath_; // before doc_ in destruction
  std::unordered_set<xmlNode*> detached_;
  std::unordered_set<xmlNs*> looseNamespaces_;
};

} // namespace qx::xmldoc
