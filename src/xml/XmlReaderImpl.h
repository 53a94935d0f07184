#pragma once

#include <quorvex/xml/NameSpaceMap.h>
#include <quorvex/xml/NameSpaceMapStack.h>
#include <quorvex/xml/XmlReader.h>
#include <quorvex/xmldoc/QXXmlDocument.h>

#include <memory>
#include <vector>

class XmlReaderImpl final : public XmlReader {
public:
  enum eCreateError { CreateFailed = 0 };

  // Takes ownership of `startMap`; throws eCreateError when the reader
  // cannot stand on the document element.
  XmlReaderImpl(QXXmlDocument* document, std::unique_ptr<NameSpaceMap> startMap);
  ~XmlReaderImpl() override;

  bool Reset() override;
  bool GetCurrentNode(QXXmlNode*& node) override;
  std::wstring QualifyName(const wchar_t* name, const wchar_t* namespaceURI) override;
  bool MoveToChild(const wchar_t* name, const wchar_t* namespaceURI, QXXmlNode** node) override;
  bool SelectNodes(const wchar_t* name, const wchar_t* namespaceURI,
                   QXXmlNodeList*& nodes) override;
  bool MoveToNextNode(QXXmlNodeList* nodes, QXXmlNode** node) override;
  bool MoveToParent() override;
  bool GetAttributeTypedA(const wchar_t* name, bool* value) override;
  bool GetAttributeTypedB(const wchar_t* name, double* value) override;
  bool GetAttribute(const wchar_t* name, std::wstring& value) override;
  bool GetAttributeTypedA(const wchar_t* name, const wchar_t* namespaceURI, bool* value) override;
  bool GetAttributeTypedB(const wchar_t* name, const wchar_t* namespaceURI, double* value) override;
  bool GetAttribute(const wchar_t* name, const wchar_t* namespaceURI, std::wstring& value) override;
  bool GetTextBool(bool& value) override;
  bool GetTextNumber(double& value) override;
  bool GetText(std::wstring& text) override;

private:
  // Builds the scope stack on `startMap` (handed over) and enters the
  // document element.
  bool Start(std::unique_ptr<NameSpaceMap> startMap);
  void Clear();
  // Pushes a scope with the element's declarations and the element itself,
  // then publishes the scope to the document.
  bool Enter(std::unique_ptr<QXXmlNode> element);
  bool PublishScope();
  QXXmlNode* Current() const;
  std::wstring XPathFor(const wchar_t* name, const wchar_t* namespaceURI);

  QXXmlDocument* m_document;
  std::unique_ptr<NameSpaceMap> m_savedMap;
  std::unique_ptr<NameSpaceMapStack> m_scopes;
  // Bottom first; while the reader is usable, m_scopes holds one map more.
  std::vector<std::unique_ptr<QXXmlNode>> m_elements;
};
