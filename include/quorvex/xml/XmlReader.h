#pragma once

// Walks a loaded document element by element and reads values by name,
// where names may be namespace-qualified.
//
// The reader keeps a stack of current elements and, beside it, a stack of
// namespace scopes: each element entered adds the declarations it carries,
// and the document's "SelectionNamespaces" property is rewritten on every
// move, so XPath expressions can use every prefix in scope as well as those
// of the reader's own map. That property is state of the document: two
// readers on one document overwrite each other's setting.
//
// Nodes handed out by GetCurrentNode, MoveToChild and MoveToNextNode stay
// the reader's; they are deleted when their element is left, at Reset and
// with the reader. Node lists from SelectNodes belong to the caller. The
// document must outlive the reader.

#include <quorvex/Export.h>

#include <string>

class QXXmlDocument;
class QXXmlNode;
class QXXmlNodeList;
class NameSpaceMap;

class QX_EXPORT XmlReader {
public:
  // A reader standing on the document element, with the declarations of
  // `map` in scope. The map stays the caller's: the reader works on copies
  // of it and never keeps or deletes the map given. Null when the document
  // or map is null, the document has no document element, or memory runs
  // out.
  static XmlReader* Create(QXXmlDocument* document, const NameSpaceMap* map);
  // A reader whose map binds `namespaceURI` to the prefix "ns" (unless the
  // document declares that URI with a prefix of its own, which then takes
  // its place). Null when the document or the URI is null, the document has
  // no document element, or memory runs out.
  static XmlReader* Create(QXXmlDocument* document, const wchar_t* namespaceURI);

  virtual ~XmlReader();
  // Back on the document element with the scopes rebuilt from the start
  // map.
  virtual bool Reset() = 0;
  virtual bool GetCurrentNode(QXXmlNode*& node) = 0;
  // `name` with the prefix in scope for `namespaceURI`; unchanged for a null
  // URI or one that no scope holds.
  virtual std::wstring QualifyName(const wchar_t* name, const wchar_t* namespaceURI) = 0;
  // Enters the first child element that matches the (qualified) name.
  // `node`, when not null, receives the reader's node.
  virtual bool MoveToChild(const wchar_t* name, const wchar_t* namespaceURI, QXXmlNode** node) = 0;
  // Every match of the (qualified) name under the current element, into a
  // list the caller owns. The reader does not move.
  virtual bool SelectNodes(const wchar_t* name, const wchar_t* namespaceURI,
                           QXXmlNodeList*& nodes) = 0;
  // Enters the list's next node; walk all matches by calling this and
  // MoveToParent in turn. False when the list is exhausted.
  virtual bool MoveToNextNode(QXXmlNodeList* nodes, QXXmlNode** node) = 0;
  // Leaves the current element; the document element is never left.
  virtual bool MoveToParent() = 0;
  // The current element's attribute as a truth value, a number or a text.
  virtual bool GetAttributeTypedA(const wchar_t* name, bool* value) = 0;
  virtual bool GetAttributeTypedB(const wchar_t* name, double* value) = 0;
  virtual bool GetAttribute(const wchar_t* name, std::wstring& value) = 0;
  // The same with the attribute name qualified for `namespaceURI`.
  virtual bool GetAttributeTypedA(const wchar_t* name, const wchar_t* namespaceURI,
                                  bool* value) = 0;
  virtual bool GetAttributeTypedB(const wchar_t* name, const wchar_t* namespaceURI,
                                  double* value) = 0;
  virtual bool GetAttribute(const wchar_t* name, const wchar_t* namespaceURI,
                            std::wstring& value) = 0;
  // The current element's text as a truth value, a number or a text.
  virtual bool GetTextBool(bool& value) = 0;
  virtual bool GetTextNumber(double& value) = 0;
  virtual bool GetText(std::wstring& text) = 0;
};
