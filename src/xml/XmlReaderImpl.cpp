/*
 * Walks a QXXmlDocument element by element, keeping the entered elements in step with a stack of
 * namespace scopes. Entering an element pushes a scope with that element's declarations and writes
 * the innermost scope's selection namespaces to the document; leaving pops both and writes the
 * parent's again. Names given with a URI are qualified through the innermost scope before use as
 * XPath or attribute names. A copy of the start map is kept aside so Reset can rebuild both
 * stacks. Public methods turn exceptions into false or an empty string.
 */
#include "xml/XmlReaderImpl.h"

#include <quorvex/xml/NameSpaceInfo.h>

#include <utility>

namespace {

// Document property that receives the innermost scope's namespace declarations.
constexpr wchar_t kSelectionNamespaces[] = L"SelectionNamespaces";

} // namespace

XmlReader::~XmlReader() = default;

XmlReader* XmlReader::Create(QXXmlDocument* document, const NameSpaceMap* map) {
  if (!document || !map) return nullptr;
  try {
    // The caller's map stays the caller's: the reader starts from a copy.
    std::unique_ptr<NameSpaceMap> start(NameSpaceMap::Create(*map));
    if (!start) return nullptr;
    return new XmlReaderImpl(document, std::move(start));
  } catch (...) {
    return nullptr;
  }
}

XmlReader* XmlReader::Create(QXXmlDocument* document, const wchar_t* namespaceURI) {
  if (!document || !namespaceURI) return nullptr;
  try {
    std::unique_ptr<NameSpaceInfo> entry(NameSpaceInfo::Create(namespaceURI));
    std::unique_ptr<NameSpaceMap> start(NameSpaceMap::Create());
    // On any failure, `entry` and `start` are still owned here and freed on return.
    if (!entry || !start || !start->Add(entry.get())) return nullptr;
    // NOLINTNEXTLINE(bugprone-unused-return-value): the map owns the entry now
    entry.release();
    return new XmlReaderImpl(document, std::move(start));
  } catch (...) {
    return nullptr;
  }
}

// The saved copy is made before Start consumes `startMap`; the CreateFailed thrown here is caught
// by the Create functions, which then return null.
XmlReaderImpl::XmlReaderImpl(QXXmlDocument* document, std::unique_ptr<NameSpaceMap> startMap)
    : m_document(document) {
  if (!startMap) throw CreateFailed;
  m_savedMap.reset(NameSpaceMap::Create(*startMap));
  if (!m_savedMap || !Start(std::move(startMap))) throw CreateFailed;
}

XmlReaderImpl::~XmlReaderImpl() {
  Clear();
}

void XmlReaderImpl::Clear() {
  // Scopes go first; elements are then released innermost first.
  m_scopes.reset();
  while (!m_elements.empty())
    m_elements.pop_back();
}

bool XmlReaderImpl::Start(std::unique_ptr<NameSpaceMap> startMap) {
  if (!m_document || !startMap) return false;
  // With keepBase false, the stack deletes the base itself.
  m_scopes.reset(NameSpaceMapStack::Create(startMap.get(), false));
  if (!m_scopes) return false;
  startMap.release(); // NOLINT(bugprone-unused-return-value): the stack owns its base now

  QXXmlNode* root = nullptr;
  // Without a document element the reader keeps no scopes, so later calls find no current node and
  // QualifyName returns names unqualified.
  if (!m_document->GetDocumentElement(root) || !root) {
    m_scopes.reset();
    return false;
  }
  // Only finding the document element decides the start; a document that
  // refuses the selection namespaces still leaves the reader standing on it.
  Enter(std::unique_ptr<QXXmlNode>(root));
  // After a good start m_elements holds 1 node and the stack 2 maps: the base plus the root's
  // scope.
  return !m_elements.empty();
}

bool XmlReaderImpl::Enter(std::unique_ptr<QXXmlNode> element) {
  // Both stacks grow together or not at all.
  m_elements.reserve(m_elements.size() + 1);
  if (!m_scopes->Push()) return false;
  m_scopes->AddFromNode(element.get());
  m_elements.push_back(std::move(element));
  // A false result here still leaves the element and its scope pushed.
  return PublishScope();
}

bool XmlReaderImpl::PublishScope() {
  const std::wstring declarations = m_scopes->GetSelectionNamespaces();
  return m_document->SetProperty(kSelectionNamespaces, declarations.c_str());
}

QXXmlNode* XmlReaderImpl::Current() const {
  return m_elements.empty() ? nullptr : m_elements.back().get();
}

std::wstring XmlReaderImpl::XPathFor(const wchar_t* name, const wchar_t* namespaceURI) {
  // The qualified name alone serves as a relative XPath, matching child elements of the current
  // node.
  return QualifyName(name, namespaceURI);
}

bool XmlReaderImpl::Reset() {
  try {
    Clear();
    // A fresh copy leaves m_savedMap intact for later Resets; a failed Reset leaves no current
    // node.
    std::unique_ptr<NameSpaceMap> start(NameSpaceMap::Create(*m_savedMap));
    return start && Start(std::move(start));
  } catch (...) {
    Clear();
    return false;
  }
}

bool XmlReaderImpl::GetCurrentNode(QXXmlNode*& node) {
  QXXmlNode* current = Current();
  if (!current) return false;
  node = current;
  return true;
}

std::wstring XmlReaderImpl::QualifyName(const wchar_t* name, const wchar_t* namespaceURI) {
  try {
    if (!name) return std::wstring();
    // A null URI, or no scopes after a failed start, returns the name unchanged.
    if (!namespaceURI || !m_scopes) return name;
    return m_scopes->QualifyName(name, namespaceURI);
  } catch (...) {
    return std::wstring();
  }
}

bool XmlReaderImpl::MoveToChild(const wchar_t* name, const wchar_t* namespaceURI,
                                QXXmlNode** node) {
  try {
    QXXmlNode* current = Current();
    if (!current || !name) return false;
    const std::wstring xpath = XPathFor(name, namespaceURI);
    QXXmlNode* found = nullptr;
    if (!current->SelectSingleNode(xpath.c_str(), found) || !found) return false;
    // Ownership of `found` passes to Enter, which destroys it if no scope could be pushed.
    if (!Enter(std::unique_ptr<QXXmlNode>(found))) return false;
    // `node` may be null, and it is written only on success.
    if (node) *node = found;
    return true;
  } catch (...) {
    return false;
  }
}

bool XmlReaderImpl::SelectNodes(const wchar_t* name, const wchar_t* namespaceURI,
                                QXXmlNodeList*& nodes) {
  try {
    QXXmlNode* current = Current();
    if (!current || !name) return false;
    const std::wstring xpath = XPathFor(name, namespaceURI);
    // The list goes to the caller without moving the reader; MoveToNextNode enters its nodes one
    // at a time.
    return current->SelectNodes(xpath.c_str(), nodes);
  } catch (...) {
    return false;
  }
}

bool XmlReaderImpl::MoveToNextNode(QXXmlNodeList* nodes, QXXmlNode** node) {
  try {
    // m_scopes is checked here because Enter uses it unconditionally and it is null after a failed
    // start.
    if (!nodes || !m_scopes) return false;
    QXXmlNode* next = nullptr;
    if (!nodes->NextNode(next) || !next) return false;
    if (!Enter(std::unique_ptr<QXXmlNode>(next))) return false;
    if (node) *node = next;
    return true;
  } catch (...) {
    return false;
  }
}

bool XmlReaderImpl::MoveToParent() {
  try {
    // The document element is never left. With 3 elements and 4 maps, leaving gives 2 and 3, and
    // the parent's scope is published again.
    if (m_elements.size() < 2) return false;
    m_elements.pop_back();
    m_scopes->Pop();
    return PublishScope();
  } catch (...) {
    return false;
  }
}

bool XmlReaderImpl::GetAttributeTypedA(const wchar_t* name, bool* value) {
  // Overloads without a URI pass null, so `name` is used as given.
  return GetAttributeTypedA(name, nullptr, value);
}

bool XmlReaderImpl::GetAttributeTypedB(const wchar_t* name, double* value) {
  return GetAttributeTypedB(name, nullptr, value);
}

bool XmlReaderImpl::GetAttribute(const wchar_t* name, std::wstring& value) {
  return GetAttribute(name, nullptr, value);
}

bool XmlReaderImpl::GetAttributeTypedA(const wchar_t* name, const wchar_t* namespaceURI,
                                       bool* value) {
  try {
    QXXmlNode* current = Current();
    if (!current || !name) return false;
    const std::wstring qualified = QualifyName(name, namespaceURI);
    return current->GetAttributeTypedA(qualified.c_str(), value);
  } catch (...) {
    return false;
  }
}

bool XmlReaderImpl::GetAttributeTypedB(const wchar_t* name, const wchar_t* namespaceURI,
                                       double* value) {
  try {
    QXXmlNode* current = Current();
    if (!current || !name) return false;
    const std::wstring qualified = QualifyName(name, namespaceURI);
    return current->GetAttributeTypedB(qualified.c_str(), value);
  } catch (...) {
    return false;
  }
}

bool XmlReaderImpl::GetAttribute(const wchar_t* name, const wchar_t* namespaceURI,
                                 std::wstring& value) {
  try {
    QXXmlNode* current = Current();
    if (!current || !name) return false;
    const std::wstring qualified = QualifyName(name, namespaceURI);
    return current->GetAttribute(qualified.c_str(), value);
  } catch (...) {
    return false;
  }
}

bool XmlReaderImpl::GetTextBool(bool& value) {
  QXXmlNode* current = Current();
  return current && current->GetTextBool(value);
}

bool XmlReaderImpl::GetTextNumber(double& value) {
  QXXmlNode* current = Current();
  return current && current->GetTextNumber(value);
}

bool XmlReaderImpl::GetText(std::wstring& text) {
  try {
    QXXmlNode* current = Current();
    return current && current->GetText(text);
  } catch (...) {
    return false;
  }
}
