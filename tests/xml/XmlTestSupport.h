/*
 * Shared helpers for the XML tests. They load a fixture from the xml/data folder under the source
 * tree, make an empty document with a document element, and read a node's name or an element's
 * attribute list. Each node and list handle the helpers get from the library is held in a
 * std::unique_ptr. When a step fails, the helpers return an empty or null result instead.
 */
#pragma once

#include <quorvex/utility/Tovek.h>
#include <quorvex/xmldoc/QXXmlDocument.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace xmltest {

inline constexpr wchar_t kSoapURI[] = L"http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr wchar_t kXsiURI[] = L"http://www.w3.org/2001/XMLSchema-instance";
inline constexpr wchar_t kXlsURI[] = L"http://www.opengis.net/xls";

// A document loaded from tests/xml/data.
inline std::unique_ptr<QXXmlDocument> LoadData(const char* fileName) {
  const std::string path = std::string(QX_TEST_SOURCE_DIR) + "/xml/data/" + fileName;
  std::unique_ptr<QXXmlDocument> document(QXXmlDocument::Create());
  if (!document) return nullptr;
  bool parseError = false;
  const std::wstring widePath = Tovek::StringToWString(path.c_str());
  // LoadFile can return true and still set parseError on malformed content, so both are checked
  // before the document is returned.
  if (!document->LoadFile(widePath.c_str(), parseError, nullptr, false) || parseError)
    return nullptr;
  return document;
}

// An empty document with a document element named `rootName`.
struct DocumentWithRoot {
  std::unique_ptr<QXXmlDocument> document{QXXmlDocument::Create()};
  // Declared after document, so it is destroyed first: the root handle is released before the
  // document that made it.
  std::unique_ptr<QXXmlNode> root;

  explicit DocumentWithRoot(const wchar_t* rootName = L"root") {
    // If Create failed, root stays null, so callers check both members.
    if (document) root.reset(document->CreateRootElement(rootName, L" /"));
  }
};

inline std::wstring NameOf(QXXmlNode* node) {
  std::wstring name;
  if (node) node->GetName(name);
  return name;
}

// Name and value of every attribute node the element lists, declarations
// included.
inline std::vector<std::pair<std::wstring, std::wstring>> AttributesOf(QXXmlNode* element) {
  std::vector<std::pair<std::wstring, std::wstring>> result;
  QXXmlNodeList* raw = nullptr;
  // A null element, a failed call or a null list all give an empty result.
  if (!element || !element->GetAttributes(raw) || !raw) return result;
  const std::unique_ptr<QXXmlNodeList> list(raw);
  for (int i = 0; i < list->GetLength(); ++i) {
    QXXmlNode* item = nullptr;
    if (!list->GetItem(i, item) || !item) continue;
    const std::unique_ptr<QXXmlNode> attribute(item);
    std::wstring name;
    std::wstring value;
    attribute->GetName(name);
    attribute->GetText(value);
    result.emplace_back(std::move(name), std::move(value));
  }
  return result;
}

} // namespace xmltest
