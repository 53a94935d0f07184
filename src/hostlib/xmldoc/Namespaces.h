#pragma once

// Keeping namespaces right while nodes are made, moved and saved.
//
// An element or attribute names its namespace through an xmlNs. For a node in
// the tree that xmlNs must be a declaration in the node's scope, or the saved
// file would say something else. Elements made outside the tree point at a
// loose xmlNs that the document owns until they are placed. A prefixed name
// whose prefix was unknown when it was set is kept as a plain name ("p:x")
// until a declaration of p comes into scope.

#include "DocumentState.h"

#include <string>

namespace qx::xmldoc {

std::string QualifiedName(const xmlNs* ns, const xmlChar* localName);
// The declaration of `prefix` (null: the default namespace) in scope at
// `element`, the "xml" prefix included; null if there is none.
xmlNs* FindDeclaration(xmlNode* element, const xmlChar* prefix);
// FindDeclaration, or else the loose namespace of `element` or of an ancestor
// that carries this prefix.
xmlNs* FindPrefix(DocumentState& state, xmlNode* element, const xmlChar* prefix);
// Whether the node hangs in the document's tree.
bool IsInTree(const xmlNode* node);
// Points every namespace reference in the subtree at a declaration in scope,
// declaring what is missing (loose namespaces only once the subtree is in the
// tree), and resolves plain prefixed names whose prefix is now in scope. With
// `strict`, a prefixed name that stays unresolved fails (false).
bool SettleNamespaces(DocumentState& state, xmlNode* top, bool strict);
// Whether an element or attribute of the subtree refers to `declaration`.
bool DeclarationInUse(xmlNode* top, const xmlNs* declaration);

} // namespace qx::xmldoc
