/*
 * Implements node objects over a NodeRef, so one class serves tree nodes, attributes and namespace
 * declarations by switching on the ref's kind. Reads go through TextUtf8 or AttributeUtf8 and
 * convert UTF-8 to wide text. Writes convert to UTF-8 and hand off to the tree-edit, attribute and
 * value helpers. Every interface method runs under Guard so that failures return false. Pointer
 * out-parameters are cleared before the guarded work, so a failing call leaves them null. New node
 * and list objects share this object's DocumentState.
 */
#include "QXXmlNodeImpl.h"

#include "Attributes.h"
#include "Guard.h"
#include "Namespaces.h"
#include "QXXmlNodeListImpl.h"
#include "TreeEdit.h"
#include "XPathSelect.h"
#include "XmlText.h"
#include "XmlValues.h"

QXXmlNode::~QXXmlNode() = default;

namespace qx::xmldoc {

namespace {

// Names follow DOM conventions: elements get prefix:local, text, comment and document nodes a
// fixed "#..." name, and processing instructions their target.
std::string NodeName(const xmlNode* node) {
  switch (node->type) {
  case XML_ELEMENT_NODE:
    return QualifiedName(node->ns, node->name);
  case XML_TEXT_NODE:
    return "#text";
  case XML_CDATA_SECTION_NODE:
    return "#cdata-section";
  case XML_COMMENT_NODE:
    return "#comment";
  case XML_DOCUMENT_NODE:
    return "#document";
  case XML_PI_NODE:
  case XML_ENTITY_REF_NODE:
  case XML_DTD_NODE:
    return node->name ? C(node->name) : "";
  default:
    return "#node";
  }
}

} // namespace

// dynamic_cast rejects other implementations, and comparing the state's address rejects nodes of
// another document. Attributes and declarations are refused as well.
xmlNode* TreeNodeOf(DocumentState& state, QXXmlNode* child) {
  auto* impl = dynamic_cast<QXXmlNodeImpl*>(child);
  if (!impl || &impl->State() != &state || impl->Ref().kind != NodeRef::Kind::Node) return nullptr;
  return impl->Ref().node;
}

std::optional<std::string> QXXmlNodeImpl::TextUtf8() const {
  switch (ref_.kind) {
  // A declaration's text is its namespace URI.
  case NodeRef::Kind::Declaration:
    return std::string(ref_.ns->href ? C(ref_.ns->href) : "");
  case NodeRef::Kind::Attribute: {
    XmlCharPtr value(xmlNodeGetContent(reinterpret_cast<xmlNode*>(ref_.attr)));
    return std::string(value ? C(value.get()) : "");
  }
  case NodeRef::Kind::Node:
    break;
  }
  // For an element, xmlNodeGetContent joins the text of all descendants; other nodes give their
  // own content.
  XmlCharPtr content(xmlNodeGetContent(ref_.node));
  return std::string(content ? C(content.get()) : "");
}

xmlNode* QXXmlNodeImpl::Element() const {
  // Attributes, declarations and non-element nodes give null, which makes the attribute methods
  // fail on them.
  if (ref_.kind != NodeRef::Kind::Node || ref_.node->type != XML_ELEMENT_NODE) return nullptr;
  return ref_.node;
}

std::optional<std::string> QXXmlNodeImpl::AttributeUtf8(const wchar_t* name) const {
  xmlNode* element = Element();
  std::string utf8;
  if (!element || !ToXmlText(name, utf8)) return std::nullopt;
  return GetAttributeValue(element, utf8);
}

bool QXXmlNodeImpl::ReplaceTextUtf8(const std::string& text) {
  return ReplaceText(state_, ref_, text);
}

bool QXXmlNodeImpl::SetAttributeUtf8(const wchar_t* name, const std::string& value) {
  xmlNode* element = Element();
  std::string utf8;
  if (!element || !ToXmlText(name, utf8)) return false;
  return SetAttributeValue(state_, element, utf8, value);
}

bool QXXmlNodeImpl::GetName(std::wstring& name) {
  return Guard([&] {
    std::string utf8;
    switch (ref_.kind) {
    case NodeRef::Kind::Node:
      utf8 = NodeName(ref_.node);
      break;
    case NodeRef::Kind::Attribute:
      utf8 = QualifiedName(ref_.attr->ns, ref_.attr->name);
      break;
    case NodeRef::Kind::Declaration:
      // A declaration is named as the attribute that writes it: "xmlns:p", or plain "xmlns" for
      // the default namespace.
      utf8 = ref_.ns->prefix ? std::string("xmlns:") + C(ref_.ns->prefix) : "xmlns";
      break;
    }
    name = ToWide(X(utf8.c_str()));
    return true;
  });
}

bool QXXmlNodeImpl::GetTextBool(bool& value) {
  return Guard([&] {
    const auto text = TextUtf8();
    return text && ParseBool(*text, value);
  });
}

bool QXXmlNodeImpl::GetTextNumber(double& value) {
  return Guard([&] {
    const auto text = TextUtf8();
    return text && ParseNumber(*text, value);
  });
}

bool QXXmlNodeImpl::GetText(std::wstring& text) {
  return Guard([&] {
    const auto utf8 = TextUtf8();
    if (!utf8) return false;
    text = ToWide(X(utf8->c_str()));
    return true;
  });
}

bool QXXmlNodeImpl::GetAttributeTypedA(const wchar_t* name, bool* value) {
  return Guard([&] {
    const auto text = AttributeUtf8(name);
    bool parsed = false;
    // The value is parsed into a local first, so *value stays unchanged when the attribute is
    // missing or does not parse.
    if (!value || !text || !ParseBool(*text, parsed)) return false;
    *value = parsed;
    return true;
  });
}

bool QXXmlNodeImpl::GetAttributeTypedB(const wchar_t* name, double* value) {
  return Guard([&] {
    const auto text = AttributeUtf8(name);
    double parsed = 0;
    if (!value || !text || !ParseNumber(*text, parsed)) return false;
    *value = parsed;
    return true;
  });
}

bool QXXmlNodeImpl::GetAttribute(const wchar_t* name, std::wstring& value) {
  return Guard([&] {
    const auto text = AttributeUtf8(name);
    if (!text) return false;
    value = ToWide(X(text->c_str()));
    return true;
  });
}

bool QXXmlNodeImpl::GetParent(QXXmlNode*& parent) {
  parent = nullptr;
  return Guard([&] {
    // An attribute's or declaration's parent is the element holding it. A detached node has none
    // and fails. The root element's parent is the document node, whose AppendChild goes through
    // AppendToDocument.
    xmlNode* node = ref_.kind == NodeRef::Kind::Node ? ref_.node->parent : ref_.node;
    if (!node) return false;
    parent = new QXXmlNodeImpl(state_, NodeRef::Of(node));
    return true;
  });
}

bool QXXmlNodeImpl::GetAttributes(QXXmlNodeList*& attributes) {
  attributes = nullptr;
  return Guard([&] {
    xmlNode* element = Element();
    if (!element) return false;
    attributes = new QXXmlNodeListImpl(state_, ListAttributes(element));
    return true;
  });
}

bool QXXmlNodeImpl::SelectSingleNode(const wchar_t* xpath, QXXmlNode*& node) {
  node = nullptr;
  return Guard([&] {
    std::string expression;
    if (!ToXmlText(xpath, expression)) return false;
    // SelectNodes returns matches in document order, so the first item is the earliest match.
    const auto nodes = qx::xmldoc::SelectNodes(state_, ref_, expression);
    if (!nodes || nodes->empty()) return false;
    node = new QXXmlNodeImpl(state_, nodes->front());
    return true;
  });
}

bool QXXmlNodeImpl::SelectNodes(const wchar_t* xpath, QXXmlNodeList*& nodes) {
  nodes = nullptr;
  return Guard([&] {
    std::string expression;
    if (!ToXmlText(xpath, expression)) return false;
    auto selected = qx::xmldoc::SelectNodes(state_, ref_, expression);
    if (!selected) return false;
    // The list is a snapshot of the selection; later edits do not change its members.
    nodes = new QXXmlNodeListImpl(state_, std::move(*selected));
    return true;
  });
}

bool QXXmlNodeImpl::AppendChild(QXXmlNode* child) {
  return Guard([&] {
    xmlNode* node = TreeNodeOf(state_, child);
    if (!node || ref_.kind != NodeRef::Kind::Node) return false;
    // On the document node, appending goes through AppendToDocument, so an "xml" processing
    // instruction sets the declaration instead of being linked.
    if (ref_.node->type == XML_DOCUMENT_NODE) return AppendToDocument(state_, node);
    return AppendNode(state_, ref_.node, node);
  });
}

bool QXXmlNodeImpl::RemoveChild(QXXmlNode* child, QXXmlNode** removed) {
  if (removed) *removed = nullptr;
  return Guard([&] {
    xmlNode* node = TreeNodeOf(state_, child);
    // RemoveNode requires `child` to be a direct child of this node.
    if (!node || ref_.kind != NodeRef::Kind::Node || !RemoveNode(state_, ref_.node, node))
      return false;
    // The removed node stays alive, detached and tracked by the state, so a new object can refer
    // to it.
    if (removed) *removed = new QXXmlNodeImpl(state_, NodeRef::Of(node));
    return true;
  });
}

bool QXXmlNodeImpl::SetTextBool(bool value) {
  return Guard([&] { return ReplaceTextUtf8(value ? "true" : "false"); });
}

bool QXXmlNodeImpl::SetTextNumber(double value) {
  return Guard([&] { return ReplaceTextUtf8(FormatNumber(value)); });
}

bool QXXmlNodeImpl::SetText(const wchar_t* text) {
  return Guard([&] {
    std::string utf8;
    // A null text clears the node; for an element, that removes all its children.
    if (text && !ToXmlText(text, utf8)) return false;
    return ReplaceTextUtf8(utf8);
  });
}

bool QXXmlNodeImpl::SetAttribute(const wchar_t* name, const wchar_t* value) {
  return Guard([&] {
    std::string utf8;
    // A null value sets the attribute to the empty string.
    if (value && !ToXmlText(value, utf8)) return false;
    return SetAttributeUtf8(name, utf8);
  });
}

bool QXXmlNodeImpl::SetAttributeNumber(const wchar_t* name, double value) {
  return Guard([&] { return SetAttributeUtf8(name, FormatNumber(value)); });
}

bool QXXmlNodeImpl::RemoveAttribute(const wchar_t* name) {
  return Guard([&] {
    xmlNode* element = Element();
    std::string utf8;
    if (!element || !ToXmlText(name, utf8)) return false;
    return RemoveAttributeNamed(element, utf8);
  });
}

} // namespace qx::xmldoc
