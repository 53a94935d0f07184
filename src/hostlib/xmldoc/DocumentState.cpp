#include "DocumentState.h"

#include <new>

namespace qx::xmldoc {

namespace {

DocPtr NewEmptyDoc() {
  DocPtr doc(xmlNewDoc(X("1.0")));
  if (!doc) throw std::bad_alloc();
  return doc;
}

} // namespace

DocumentState::DocumentState() : doc_(NewEmptyDoc()) {}

DocumentState::~DocumentState() {
  FreeDetached();
}

xmlXPathContext* DocumentState::XPathContext() {
  if (!xpath_) xpath_.reset(xmlXPathNewContext(doc_.get()));
  return xpath_.get();
}

void DocumentState::Replace(xmlDoc* doc) {
  DocPtr next(doc);
  if (!next) next = NewEmptyDoc();
  FreeDetached();
  xpath_.reset();
  doc_ = std::move(next);
  declarationVersion = "1.0";
  declarationEncoding = "UTF-8";
  declarationStandalone = -1;
}

void DocumentState::TrackDetached(xmlNode* node) {
  if (node) detached_.insert(node);
}

void DocumentState::ForgetSubtree(xmlNode* node) {
  if (!node || detached_.empty()) return;
  // Pre-order walk without recursion: deep documents must not exhaust the stack.
  xmlNode* top = node;
  xmlNode* cur = node;
  while (cur) {
    detached_.erase(cur);
    if (cur->children && cur->type != XML_ENTITY_REF_NODE) {
      cur = cur->children;
      continue;
    }
    while (cur != top && !cur->next)
      cur = cur->parent;
    if (cur == top) break;
    cur = cur->next;
  }
}

xmlNs* DocumentState::NewLooseNamespace(const xmlChar* href, const xmlChar* prefix) {
  NsPtr ns(xmlNewNs(nullptr, href, prefix));
  if (!ns) return nullptr;
  looseNamespaces_.insert(ns.get());
  return ns.release();
}

void DocumentState::FreeDetached() {
  // Free only the tops of detached subtrees: a tracked node that hangs under
  // another node goes with that node's subtree or with the document.
  std::vector<xmlNode*> tops;
  for (xmlNode* node : detached_)
    if (!node->parent) tops.push_back(node);
  detached_.clear();
  for (xmlNode* node : tops)
    xmlFreeNode(node);
  for (xmlNs* ns : looseNamespaces_)
    xmlFreeNs(ns);
  looseNamespaces_.clear();
}

} // namespace qx::xmldoc
