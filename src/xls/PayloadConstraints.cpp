// The payload-constraints document: fetched through the transport, read
// into a list of constraints by identifier.

#include "xls/ConstraintListImpl.h"
#include "xls/XlsNames.h"
#include "xls/XlsSteps.h"

#include <quorvex/xls/OrvantaXmlUtil.h>
#include <quorvex/xmldoc/QXXmlDocument.h>

#include <memory>
#include <new>

using namespace qx::xls;

// Fetches the document with the fixed query, checks the root name, then adds one entry per
// Constraint child. Any failing step returns false; `constraints` is nulled first, and once the
// list is made it stays assigned there even when a later step fails.
bool OrvantaXmlUtil::PayloadConstraints(WebCommunicate* web, ConstraintList*& constraints) {
  constraints = nullptr;
  try {
    Require(web != nullptr);
    QXXmlDocument* documentRaw = nullptr;
    Require(web->GetDocument(PayloadConstraintsQuery, documentRaw, nullptr, nullptr) &&
            documentRaw);
    // Taken over right away so that every later failing step frees the document.
    const std::unique_ptr<QXXmlDocument> document(documentRaw);
    QXXmlNode* rootRaw = nullptr;
    Require(document->GetDocumentElement(rootRaw) && rootRaw);
    const NodePtr root(rootRaw);
    std::wstring name;
    Require(root->GetName(name) && name == PayloadConstraintsRoot);
    QXXmlNodeList* nodesRaw = nullptr;
    Require(root->SelectNodes(ConstraintElement, nodesRaw) && nodesRaw);
    const std::unique_ptr<QXXmlNodeList> nodes(nodesRaw);

    // nothrow, so a failed allocation goes through Require like any other step.
    auto* list = new (std::nothrow) ConstraintListImpl;
    constraints = list;
    Require(list != nullptr);
    for (QXXmlNode* raw = nullptr; nodes->NextNode(raw);) {
      const NodePtr node(raw);
      std::wstring id, value, description;
      // A constraint lacking any of the three attributes ends the whole read, not just that entry.
      Require(node->GetAttribute(ConstraintID, id));
      Require(node->GetAttribute(ConstraintValue, value));
      Require(node->GetAttribute(ConstraintDescription, description));
      // A repeated identifier keeps the first constraint.
      list->AddConstraint(id.c_str(), value.c_str(), description.c_str());
    }
    return true;
  } catch (...) {
    return false;
  }
}
