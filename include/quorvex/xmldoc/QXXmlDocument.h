#pragma once

// The host's XML document library: a DOM with XPath 1.0 selection.
//
// Nodes and lists handed out belong to the caller, who deletes them; the node
// itself stays in its document, and a node object must not outlive its
// document. Texts go in as wide texts and come out into a caller's string.
// Unless said otherwise an operation returns true on success.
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
  // Text as a number (XML Schema double lexical form, blanks trimmed).
  virtual bool GetTextNumber(double& value) = 0;
  // An element's text content, or an attribute's value.
  virtual bool GetText(std::wstring& text) = 0;
  // The named attribute (qualified name) as a truth value, read like
  // GetTextBool; false when absent or not a truth value.
  virtual bool GetAttributeTypedA(const wchar_t* name, bool* value) = 0;
  // The named attribute as a number, read like GetTextNumber.
  virtual bool GetAttributeTypedB(const wchar_t* name, double* value) = 0;
  // The named attribute (qualified name); false if absent.
  virtual bool GetAttribute(const wchar_t* name, std::wstring& value) = 0;
  // The parent node (the document node has none).
  virtual bool GetParent(QXXmlNode*& parent) = 0;
  // The element's namespace declarations (named xmlns or xmlns:p) followed
  // by its attributes, each in document order, as attribute nodes.
  virtual bool GetAttributes(QXXmlNodeList*& attributes) = 0;
  // The first node that the XPath expression, evaluated from this node,
  // selects; false if none matches or the expression is not valid. Prefixes
  // are those that the document's "SelectionNamespaces" property declares.
  virtual bool SelectSingleNode(const wchar_t* xpath, QXXmlNode*& node) = 0;
  // Every node the expression selects, in document order (possibly none);
  // false if the expression is not valid.
  virtual bool SelectNodes(const wchar_t* xpath, QXXmlNodeList*& nodes) = 0;
  // Appends `child` (a node of the same document, taken from where it was).
  virtual bool AppendChild(QXXmlNode* child) = 0;
  // Removes `child` from this node; when `removed` is not null it receives
  // the removed node (still owned by the document).
  virtual bool RemoveChild(QXXmlNode* child, QXXmlNode** removed) = 0;
  // Replaces the text content with "true" or "false".
  virtual bool SetTextBool(bool value) = 0;
  // Replaces the text content with the number in its shortest exact form.
  virtual bool SetTextNumber(double value) = 0;
  virtual bool SetText(const wchar_t* text) = 0;
  // Sets the attribute (qualified name). A name "xmlns" or "xmlns:p" declares
  // a namespace on the element.
  virtual bool SetAttribute(const wchar_t* name, const wchar_t* value) = 0;
  virtual bool SetAttributeNumber(const wchar_t* name, double value) = 0;
  virtual bool RemoveAttribute(const wchar_t* name) = 0;
};

class QX_EXPORT QXXmlNodeList {
public:
  virtual ~QXXmlNodeList();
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

  // Reads the file. Returns false when the file cannot be read (missing,
  // unreadable); `parseError` then stays false. Returns true when it was
  // read; `parseError` is then set when its content is not a well-formed
  // document, in which case the document is left empty. `schema` and
  // `validate` are reserved: pass null and false.
  virtual bool LoadFile(const wchar_t* path, bool& parseError, const wchar_t* schema,
                        bool validate) = 0;
  // Writes the document as UTF-8 with exactly one XML declaration.
  virtual bool SaveFile(const wchar_t* path) = 0;
  // A new element outside the tree; the name may carry a prefix.
  virtual QXXmlNode* CreateElementNS(const wchar_t* qualifiedName, const wchar_t* namespaceURI) = 0;
  // A new element in no namespace, outside the tree.
  virtual QXXmlNode* CreateElement(const wchar_t* name) = 0;
  // A new element that becomes the document element, replacing any. The
  // second argument is reserved (callers pass " /").
  virtual QXXmlNode* CreateRootElement(const wchar_t* name, const wchar_t* reserved) = 0;
  // A new processing instruction outside the tree. The target "xml" stands
  // for the document's XML declaration: appended, it sets the version and
  // encoding that SaveFile writes, and no second declaration is written.
  virtual QXXmlNode* CreateProcessingInstruction(const wchar_t* target, const wchar_t* data) = 0;
  virtual bool GetDocumentElement(QXXmlNode*& root) = 0;
  // "SelectionLanguage" accepts "XPath"; "SelectionNamespaces" takes
  // declarations such as "xmlns:a='urn:a' xmlns:b='urn:b' " that bind the
  // prefixes of later XPath expressions.
  virtual bool SetProperty(const wchar_t* name, const wchar_t* value) = 0;
  // Appends a top-level node (an element becomes the document element if
  // there is none).
  virtual bool AppendChild(QXXmlNode* node) = 0;
};
