// Loads the input as an XML document file, walks it, saves it and loads the
// saved file again: what the document writes it must be able to read back.

#include <quorvex/xmldoc/QXXmlDocument.h>

#include "FuzzTempDir.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using DocumentPtr = std::unique_ptr<QXXmlDocument>;
using NodePtr = std::unique_ptr<QXXmlNode>;
using ListPtr = std::unique_ptr<QXXmlNodeList>;

// Caps the elements visited in one walk; the count Walk returns is not capped.
constexpr int kMaxNodesVisited = 200;

void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_xmldoc: %s\n", what);
  std::abort();
}

// Every accessor is called and its result ignored. Only the attribute loop checks its results.
void VisitNode(QXXmlNode& node) {
  std::wstring text;
  node.GetName(text);
  node.GetText(text);
  bool flag = false;
  node.GetTextBool(flag);
  double number = 0;
  node.GetTextNumber(number);
  node.GetAttributeTypedB(L"id", &number);

  QXXmlNodeList* rawAttributes = nullptr;
  if (node.GetAttributes(rawAttributes)) {
    ListPtr attributes(rawAttributes);
    QXXmlNode* rawAttribute = nullptr;
    // Each listed attribute must have a name and must be readable by that name from its element.
    while (attributes->NextNode(rawAttribute)) {
      NodePtr attribute(rawAttribute);
      std::wstring name;
      if (!attribute->GetName(name)) Fail("an attribute without a name");
      std::wstring value;
      attribute->GetText(value);
      std::wstring again;
      if (!node.GetAttribute(name.c_str(), again)) Fail("a listed attribute cannot be read");
      QXXmlNode* rawParent = nullptr;
      // A fetched parent is wrapped only to be released at once.
      if (attribute->GetParent(rawParent)) NodePtr parent(rawParent);
    }
  }
}

int Walk(QXXmlDocument& document) {
  QXXmlNode* rawRoot = nullptr;
  if (!document.GetDocumentElement(rawRoot)) return 0;
  NodePtr root(rawRoot);
  VisitNode(*root);

  int elements = 0;
  QXXmlNodeList* rawList = nullptr;
  if (!root->SelectNodes(L"//*", rawList)) Fail("//* is refused");
  ListPtr list(rawList);
  elements = list->GetLength();
  for (int i = 0; i < elements && i < kMaxNodesVisited; ++i) {
    QXXmlNode* rawNode = nullptr;
    if (!list->GetItem(i, rawNode)) Fail("a listed item cannot be fetched");
    NodePtr node(rawNode);
    VisitNode(*node);
    QXXmlNode* rawParent = nullptr;
    if (node->GetParent(rawParent)) NodePtr parent(rawParent);
  }
  QXXmlNode* rawText = nullptr;
  if (root->SelectSingleNode(L"//text()", rawText)) NodePtr text(rawText);
  return elements;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::TempDir& dir = fuzz::ProcessTempDir();
  const std::wstring input = fuzz::Wide(dir.Write("input.xml", data, size));
  // Removing saved.xml first means the file reloaded below can only be the one this input's
  // SaveFile wrote.
  const std::wstring saved = fuzz::Wide(dir.File("saved.xml"));
  std::remove(dir.File("saved.xml").c_str());

  DocumentPtr document(QXXmlDocument::Create());
  if (!document) Fail("Create gave null");
  bool parseError = false;
  // A false LoadFile means the file itself was not read and aborts the run. A parse error only
  // ends this input.
  if (!document->LoadFile(input.c_str(), parseError, nullptr, false)) Fail("the file was not read");
  if (parseError) return 0;

  const int elements = Walk(*document);
  // A document as loaded has every prefix declared, so nothing stops saving it.
  if (!document->SaveFile(saved.c_str())) Fail("a loaded document cannot be saved");

  DocumentPtr reloaded(QXXmlDocument::Create());
  if (!reloaded) Fail("Create gave null");
  bool reloadError = false;
  if (!reloaded->LoadFile(saved.c_str(), reloadError, nullptr, false))
    Fail("the saved file was not read");
  if (reloadError) Fail("the saved document does not load");
  if (Walk(*reloaded) != elements) Fail("the saved document has another number of elements");
  return 0;
}
