#pragma once

// The host's XML document library: a DOM with XPath 1.0 selection.
//
// Nodes and lists handed out belong to the caller, who deletes them; the node
// itself stays in its document, and a node object must not outlive its
// document. Nodes that the document drops for good take their node objects
// with them: the children of an element whose text is replaced, and the
// whole previous tree when LoadFile reads a file. Nodes made outside the tree
// or removed from it stay the document's until it ends.
//
// Texts go in as wide texts and come out into a caller's string; a null text
// to set counts as empty. Characters that XML 1.0 cannot carry (most control
// characters, lone surrogates) are refused. Unless said otherwise an
// operation returns true on success, and a failed getter leaves its out
// value as it was (out pointers to nodes and lists are set to null).
//
// Loading is safe against hostile documents: no DTD or external entity is
// fetched or read, there is no network access, and entity expansion is
// bounded.

#include <quorvex/Export.h>

#include <string>

class QXXmlNodeList;

class QX_EXPORT QXXmlNode {
public:
  virtual ~QXXmlNode();

  // The qualified name (prefix:local) of an element or attribute; "#text",
  // "#comment" and the like for other nodes.
  virtual bool GetName(std::wstring& name) = 0;
  // Text as a truth value: "true" or "1" (after blanks are trimmed) gives
  // true, "false" or "0" false; anything else fails.
  virtual bool GetTextBool(bool& value) = 0;
  // Text as a number (XML Schema double lexical form, blanks trimmed):
  // 25, -1.5E3, .5, INF, -INF, NaN. A value beyond the range of a double
  // fails.
  virtual bool GetTextNumber(double& value) = 0;
  // An element's text content (all its descendant texts), an attribute's
  // value, a namespace declaration's URI, or the text of a text, comment or
  // processing instruction node.
  virtual bool GetText(std::wstring& text) = 0;
  // The named attribute (qualified name) as a truth value, read like
  // GetTextBool; false when absent or not a truth value.
  virtual bool GetAttributeTypedA(const wchar_t* name, bool* value) = 0;
  // The named attribute as a number, read like GetTextNumber.
  virtual bool GetAttributeTypedB(const wchar_t* name, double* value) = 0;
  // The named attribute (qualified name, as GetName gives it; "xmlns" and
  // "xmlns:p" name the element's own declarations); false if absent.
  virtual bool GetAttribute(const wchar_t* name, std::wstring& value) = 0;
  // The parent node: the element that holds an attribute or declaration,
  // the document node ("#document") above the document element. The document
  // node and nodes outside the tree have none.
  virtual bool GetParent(QXXmlNode*& parent) = 0;
  // The element's namespace declarations (named xmlns or xmlns:p) followed
  // by its attributes, each in document order, as attribute nodes.
  virtual bool GetAttributes(QXXmlNodeList*& attributes) = 0;
  // The first node (in document order) that the XPath 1.0 expression,
  // evaluated from this node, selects; false if none matches or the
  // expression is not valid or gives no node set. Prefixes are those that the
  // document's "SelectionNamespaces" property declares; the document's own
  // prefixes mean nothing to XPath.
  virtual bool SelectSingleNode(const wchar_t* xpath, QXXmlNode*& node) = 0;
  // Every node the expression selects, in document order (possibly none),
  // as a list taken at this moment; false if the expression is not valid or
  // gives no node set.
  virtual bool SelectNodes(const wchar_t* xpath, QXXmlNodeList*& nodes) = 0;
  // Appends `child` (a node of the same document, taken from where it was)
  // to this element, or to the document node as the document's AppendChild
  // does. Refused: attributes, a node under itself or its own descendant,
  // children for anything but an element. Namespaces that the moved nodes
  // use and that are not in scope where they land are declared on them.
  virtual bool AppendChild(QXXmlNode* child) = 0;
  // Removes `child` from this node; when `removed` is not null it receives
  // the removed node (still owned by the document, and free to be appended
  // again).
  virtual bool RemoveChild(QXXmlNode* child, QXXmlNode** removed) = 0;
  // Replaces the text content with "true" or "false". Replacing an
  // element's text removes all its children.
  virtual bool SetTextBool(bool value) = 0;
  // Replaces the text content with the number in its shortest exact form.
  virtual bool SetTextNumber(double value) = 0;
  virtual bool SetText(const wchar_t* text) = 0;
  // Sets the attribute (qualified name). A name "xmlns" or "xmlns:p" declares
  // a namespace on the element (an element in no namespace that declares a
  // default namespace is in it from then on). A prefixed name puts the
  // attribute in the namespace that the prefix has in the element's scope;
  // when no declaration is in scope yet the name is kept as written and
  // resolved once the element is placed where the prefix is declared.
  virtual bool SetAttribute(const wchar_t* name, const wchar_t* value) = 0;
  // Sets the attribute to the number in its shortest exact form.
  virtual bool SetAttributeNumber(const wchar_t* name, double value) = 0;
  // Removes the attribute, or a declaration ("xmlns", "xmlns:p") that no
  // element or attribute under the element uses; false if absent or in use.
  virtual bool RemoveAttribute(const wchar_t* name) = 0;
};

class QX_EXPORT QXXmlNodeList {
public:
  virtual ~QXXmlNodeList();
  // The item at `index` (from 0); fails outside 0 to GetLength() - 1.
  virtual bool GetItem(int index, QXXmlNode*& node) = 0;
  virtual int GetLength() = 0;
  // The next node from an internal cursor that starts at the first item;
  // false past the end.
  virtual bool NextNode(QXXmlNode*& node) = 0;
};

class QX_EXPORT QXXmlDocument {
public:
  // A new empty document, or null.
  static QXXmlDocument* Create();
  virtual ~QXXmlDocument();

  // Reads the file (the path's UTF-8 bytes name it). Returns false when the
  // file cannot be read (missing, unreadable, a folder); `parseError` then
  // stays false and the document keeps what it held. Returns true when it
  // was read; `parseError` is then set when its content is not a
  // namespace-well-formed document, or when its entity references would
  // expand beyond a fixed bound, in which case the document is left empty.
  // Whitespace-only text between elements is dropped. `schema` and
  // `validate` are reserved and ignored: pass null and false.
  virtual bool LoadFile(const wchar_t* path, bool& parseError, const wchar_t* schema,
                        bool validate) = 0;
  // Writes the document, indented, as UTF-8 with exactly one XML
  // declaration. Fails, leaving the file as it was, when the file cannot be
  // written or when a prefixed name has no declaration in scope.
  virtual bool SaveFile(const wchar_t* path) = 0;
  // A new element outside the tree in the namespace (null or empty: in no
  // namespace, and then the name may not carry a prefix); the name may carry
  // a prefix. The declaration is written where the element is placed, unless
  // that prefix is already declared there for the same namespace. Null for
  // an invalid name.
  virtual QXXmlNode* CreateElementNS(const wchar_t* qualifiedName, const wchar_t* namespaceURI) = 0;
  // A new element in no namespace, outside the tree. A prefixed name is
  // resolved like a prefixed attribute name (see SetAttribute).
  virtual QXXmlNode* CreateElement(const wchar_t* name) = 0;
  // A new element that becomes the document element, replacing any. The
  // second argument is reserved (callers pass " /").
  virtual QXXmlNode* CreateRootElement(const wchar_t* name, const wchar_t* reserved) = 0;
  // A new processing instruction outside the tree. The target "xml" stands
  // for the document's XML declaration: appended to the document, it sets
  // the version, encoding and standalone flag that SaveFile writes, and no
  // second declaration is written. Its data must read as a declaration of
  // version 1.0 and, if an encoding is named, UTF-8; otherwise, and for data
  // containing "?>", the result is null.
  virtual QXXmlNode* CreateProcessingInstruction(const wchar_t* target, const wchar_t* data) = 0;
  virtual bool GetDocumentElement(QXXmlNode*& root) = 0;
  // "SelectionLanguage" accepts "XPath"; "SelectionNamespaces" takes
  // declarations such as "xmlns:a='urn:a' xmlns:b=\"urn:b\" " that bind the
  // prefixes of later XPath expressions, replacing earlier bindings. A
  // default declaration (xmlns='...') is accepted and ignored: XPath 1.0 has
  // no default namespace, so elements in a default namespace are selected
  // through a prefix bound to it. Other names and malformed texts fail.
  virtual bool SetProperty(const wchar_t* name, const wchar_t* value) = 0;
  // Appends a top-level node: an element when there is no document element
  // yet (it becomes the document element), a comment or a processing
  // instruction. Text is refused.
  virtual bool AppendChild(QXXmlNode* node) = 0;
};
