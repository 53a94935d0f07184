// The "SelectionNamespaces" text: parsed on its own, then set on a document
// and used by XPath expressions with each prefix it binds.

#include <quorvex/xmldoc/QXXmlDocument.h>

#include "hostlib/xmldoc/SelectionNamespaces.h"

#include "common/Utf8.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_selectionnamespaces: %s\n", what);
  std::abort();
}

// One document is shared by every input, built once with a root element. Each input sets
// SelectionNamespaces on it again, and the root must survive that.
QXXmlDocument& Document() {
  static const std::unique_ptr<QXXmlDocument> document = [] {
    std::unique_ptr<QXXmlDocument> d(QXXmlDocument::Create());
    if (!d) Fail("Create gave null");
    std::unique_ptr<QXXmlNode> root(d->CreateRootElement(L"root", L" /"));
    if (!root) Fail("no root");
    return d;
  }();
  return *document;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // Starts with a "keep" binding, so a refused parse can be shown to leave the vector as it was.
  std::vector<std::pair<std::string, std::string>> bindings = {{"keep", "urn:keep"}};
  const bool parsed = qx::xmldoc::ParseSelectionNamespaces(text, bindings);
  if (!parsed && (bindings.size() != 1 || bindings[0].first != "keep"))
    Fail("a refused text changed the bindings");

  QXXmlDocument& document = Document();
  const std::wstring wide = qx::utf8::Decode(text);
  // When the document refuses the property, the input ends there.
  if (!document.SetProperty(L"SelectionNamespaces", wide.c_str())) return 0;
  QXXmlNode* rawRoot = nullptr;
  if (!document.GetDocumentElement(rawRoot)) Fail("the root is gone");
  std::unique_ptr<QXXmlNode> root(rawRoot);
  // Each parsed prefix becomes an XPath such as "//a:*" for prefix "a". "keep" is skipped because
  // the property text never bound it.
  for (const auto& [prefix, uri] : bindings) {
    if (prefix == "keep") continue;
    const std::wstring xpath = L"//" + qx::utf8::Decode(prefix) + L":*";
    QXXmlNodeList* list = nullptr;
    // The list is deleted only when selection succeeds.
    if (root->SelectNodes(xpath.c_str(), list)) delete list;
  }
  return 0;
}
