#pragma once

#include "DocumentState.h"
#include "XmlLoader.h"

#include <quorvex/xmldoc/QXXmlDocument.h>

#include <memory>
#include <string_view>

namespace qx::xmldoc {

class QXXmlDocumentImpl : public QXXmlDocument {
public:
  QXXmlDocumentImpl() : state_(std::make_unique<DocumentState>()) {}

  bool LoadFile(const wchar_t* path, bool& parseError, const wchar_t* schema,
                bool validate) override;
  bool SaveFile(const wchar_t* path) override;
  QXXmlNode* CreateElementNS(const wchar_t* qualifiedName, const wchar_t* namespaceURI) override;
  QXXmlNode* CreateElement(const wchar_t* name) override;
  QXXmlNode* CreateRootElement(const wchar_t* name, const wchar_t* reserved) override;
  QXXmlNode* CreateProcessingInstruction(const wchar_t* target, const wchar_t* data) override;
  bool GetDocumentElement(QXXmlNode*& root) override;
  bool SetProperty(const wchar_t* name, const wchar_t* value) override;
  bool AppendChild(QXXmlNode* node) override;

  // LoadFile for a document held in memory.
  bool LoadBytes(std::string_view bytes, bool& parseError);

private:
  // Makes a load's outcome the document's content, as LoadFile describes.
  bool Take(LoadOutcome outcome, DocPtr doc, bool& parseError);
  // A new element outside the tree, tracked by the document.
  xmlNode* NewElement(const std::string& qualifiedName, const std::string& namespaceURI);
  QXXmlNode* Wrap(xmlNode* node);

  std::unique_ptr<DocumentState> state_;
};

} // namespace qx::xmldoc
