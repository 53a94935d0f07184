/*
 * Implements the document object: it loads and saves through the loader and saver, and it creates
 * elements and processing instructions that stay detached and tracked by the DocumentState until
 * they are appended. Each public method runs its work inside Guard or GuardNode, so an exception
 * becomes false or null instead of crossing the interface. Node objects are made afresh by Wrap
 * and hold a reference to the state that this document owns through state_.
 */
#include "QXXmlDocumentImpl.h"

#include "Guard.h"
#include "Namespaces.h"
#include "QXXmlNodeImpl.h"
#include "SelectionNamespaces.h"
#include "TreeEdit.h"
#include "XmlDeclaration.h"
#include "XmlLoader.h"
#include "XmlSaver.h"
#include "XmlText.h"

#include <new>

QXXmlDocument::~QXXmlDocument() = default;

// Returns null instead of throwing when preparing libxml or allocating the document fails.
QXXmlDocument* QXXmlDocument::Create() {
  try {
    qx::xmldoc::PrepareLibxml();
    return new qx::xmldoc::QXXmlDocumentImpl();
  } catch (...) {
    return nullptr;
  }
}

namespace qx::xmldoc {

namespace {

// Turns any exception from a node-creating operation into a null result, as Guard does for boolean
// results.
template <class Operation> QXXmlNode* GuardNode(Operation&& operation) noexcept {
  try {
    return operation();
  } catch (...) {
    return nullptr;
  }
}

} // namespace

// Makes a new node object on each call, even for the same xmlNode. A null node gives null, so
// lookups can be passed straight through.
QXXmlNode* QXXmlDocumentImpl::Wrap(xmlNode* node) {
  if (!node) return nullptr;
  return new QXXmlNodeImpl(*state_, NodeRef::Of(node));
}

xmlNode* QXXmlDocumentImpl::NewElement(const std::string& qualifiedName,
                                       const std::string& namespaceURI) {
  // xmlValidateQName returns 0 for a valid name. With no namespace, the whole qualified name,
  // colon included, becomes the local name, so "p:x" stays a plain name.
  if (xmlValidateQName(X(qualifiedName.c_str()), 0) != 0) return nullptr;
  xmlNs* ns = nullptr;
  std::string localName = qualifiedName;
  if (!namespaceURI.empty()) {
    std::string prefix;
    // Splits at the first colon: "a:item" with "urn:a" gives prefix "a" and local name "item";
    // "item" alone binds the default namespace.
    if (const auto colon = qualifiedName.find(':'); colon != std::string::npos) {
      prefix = qualifiedName.substr(0, colon);
      localName = qualifiedName.substr(colon + 1);
    }
    // The reserved prefixes cannot be bound to a caller's namespace.
    if (prefix == "xml" || prefix == "xmlns") return nullptr;
    // The namespace is loose: the state owns it until the element is placed and its namespaces are
    // settled.
    ns = state_->NewLooseNamespace(X(namespaceURI.c_str()),
                                   prefix.empty() ? nullptr : X(prefix.c_str()));
    if (!ns) return nullptr;
  }
  xmlNode* node = xmlNewDocNode(state_->Doc(), ns, X(localName.c_str()), nullptr);
  if (!node) return nullptr;
  // If tracking fails, the node is freed here because nothing else owns it yet, and the exception
  // reaches GuardNode.
  try {
    state_->TrackDetached(node);
  } catch (...) {
    xmlFreeNode(node);
    throw;
  }
  return node;
}

bool QXXmlDocumentImpl::LoadFile(const wchar_t* path, bool& parseError, const wchar_t*, bool) {
  // parseError is cleared first, so it is false on every path except a malformed document.
  parseError = false;
  return Guard([&] {
    std::string utf8;
    if (!ToUtf8Path(path, utf8)) return false;
    DocPtr doc;
    const LoadOutcome outcome = LoadDocument(utf8, doc);
    return Take(outcome, std::move(doc), parseError);
  });
}

bool QXXmlDocumentImpl::LoadBytes(std::string_view bytes, bool& parseError) {
  parseError = false;
  return Guard([&] {
    DocPtr doc;
    const LoadOutcome outcome = LoadDocumentBytes(bytes, doc);
    return Take(outcome, std::move(doc), parseError);
  });
}

bool QXXmlDocumentImpl::Take(LoadOutcome outcome, DocPtr doc, bool& parseError) {
  switch (outcome) {
  // An unreadable source leaves the current document as it was and reports failure.
  case LoadOutcome::Unreadable:
    return false;
  // Malformed input empties the document but counts as a completed load, with parseError set.
  case LoadOutcome::Malformed:
    state_->Replace(nullptr);
    parseError = true;
    return true;
  case LoadOutcome::Loaded:
    break;
  }
  // standalone is read before release() leaves doc null, and it is stored after Replace has taken
  // the document.
  const int standalone = doc->standalone;
  state_->Replace(doc.release());
  state_->declarationStandalone = standalone;
  return true;
}

bool QXXmlDocumentImpl::SaveFile(const wchar_t* path) {
  return Guard([&] {
    std::string utf8;
    return ToUtf8Path(path, utf8) && SaveDocument(*state_, utf8);
  });
}

QXXmlNode* QXXmlDocumentImpl::CreateElementNS(const wchar_t* qualifiedName,
                                              const wchar_t* namespaceURI) {
  return GuardNode([&]() -> QXXmlNode* {
    std::string name, uri;
    // A null namespaceURI leaves uri empty, the same as no namespace.
    if (!ToXmlText(qualifiedName, name)) return nullptr;
    if (namespaceURI && !ToXmlText(namespaceURI, uri)) return nullptr;
    // A prefix needs a namespace to stand for.
    if (uri.empty() && name.find(':') != std::string::npos) return nullptr;
    return Wrap(NewElement(name, uri));
  });
}

QXXmlNode* QXXmlDocumentImpl::CreateElement(const wchar_t* name) {
  return GuardNode([&]() -> QXXmlNode* {
    std::string utf8;
    if (!ToXmlText(name, utf8)) return nullptr;
    return Wrap(NewElement(utf8, {}));
  });
}

QXXmlNode* QXXmlDocumentImpl::CreateRootElement(const wchar_t* name, const wchar_t*) {
  return GuardNode([&]() -> QXXmlNode* {
    std::string utf8;
    if (!ToXmlText(name, utf8)) return nullptr;
    xmlNode* element = NewElement(utf8, {});
    if (!element) return nullptr;
    // xmlDocSetRootElement links the new element and returns the former root, now unlinked.
    xmlNode* old = xmlDocSetRootElement(state_->Doc(), element);
    // Once linked into the tree, the element stops being tracked as detached.
    if (element->parent) state_->Untrack(element);
    // The former root becomes a detached node of this document, and settling lets it keep the
    // namespaces it used.
    if (old) {
      state_->TrackDetached(old);
      SettleNamespaces(*state_, old, false);
    }
    return Wrap(element);
  });
}

QXXmlNode* QXXmlDocumentImpl::CreateProcessingInstruction(const wchar_t* target,
                                                          const wchar_t* data) {
  return GuardNode([&]() -> QXXmlNode* {
    std::string name, content;
    // The target must be a name without a colon, and "?>" in the data would end the instruction
    // early.
    if (!ToXmlText(target, name) || xmlValidateNCName(X(name.c_str()), 0) != 0) return nullptr;
    if (data && !ToXmlText(data, content)) return nullptr;
    if (content.find("?>") != std::string::npos) return nullptr;
    XmlDeclaration declaration;
    // A target of "xml" is accepted only with data that parses as an XML declaration, which
    // AppendToDocument later takes over.
    if (name == "xml" && !ParseXmlDeclaration(content, declaration)) return nullptr;
    xmlNode* pi = xmlNewDocPI(state_->Doc(), X(name.c_str()), X(content.c_str()));
    if (!pi) return nullptr;
    try {
      state_->TrackDetached(pi);
    } catch (...) {
      xmlFreeNode(pi);
      throw;
    }
    return Wrap(pi);
  });
}

bool QXXmlDocumentImpl::GetDocumentElement(QXXmlNode*& root) {
  root = nullptr;
  return Guard([&] {
    root = Wrap(xmlDocGetRootElement(state_->Doc()));
    return root != nullptr;
  });
}

bool QXXmlDocumentImpl::SetProperty(const wchar_t* name, const wchar_t* value) {
  return Guard([&] {
    std::string key, text;
    if (!ToXmlText(name, key) || !ToXmlText(value, text)) return false;
    // Only the XPath selection language is accepted; the value is checked, but nothing is stored.
    if (key == "SelectionLanguage") return text == "XPath";
    // On a parse failure, the existing bindings stay as they were.
    if (key == "SelectionNamespaces")
      return ParseSelectionNamespaces(text, state_->selectionNamespaces);
    // Unknown property names fail.
    return false;
  });
}

bool QXXmlDocumentImpl::AppendChild(QXXmlNode* node) {
  return Guard([&] {
    // TreeNodeOf refuses attributes, declarations and nodes of other documents.
    xmlNode* child = TreeNodeOf(*state_, node);
    return child && AppendToDocument(*state_, child);
  });
}

} // namespace qx::xmldoc
