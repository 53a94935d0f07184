// Loads the input as a document and walks every element with an XmlReader:
// entering each child, reading its text and attributes, and coming back, so
// that the reader's scope stack and "SelectionNamespaces" text meet whatever
// prefixes and namespaces a document can declare.

#include <quorvex/xml/XmlReader.h>
#include <quorvex/xmldoc/QXXmlDocument.h>

#include "FuzzTempDir.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

constexpr int kMaxDepth = 24;
constexpr int kMaxVisits = 400;

void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_xmlreader: %s\n", what);
  std::abort();
}

void ReadCurrent(XmlReader& reader) {
  QXXmlNode* node = nullptr;
  if (!reader.GetCurrentNode(node) || !node) Fail("no current node");
  std::wstring name;
  node->GetName(name);
  std::wstring text;
  reader.GetText(text);
  bool flag = false;
  reader.GetTextBool(flag);
  double number = 0;
  reader.GetTextNumber(number);
  reader.GetAttribute(L"id", text);
  reader.GetAttributeTypedA(L"flag", &flag);
  reader.GetAttributeTypedB(L"n", &number);
  reader.GetAttribute(L"href", L"http://www.w3.org/1999/xlink", text);
  reader.QualifyName(L"x", L"urn:fuzz");
}

void Walk(XmlReader& reader, int depth, int& visits) {
  ReadCurrent(reader);
  if (depth >= kMaxDepth) return;
  QXXmlNodeList* raw = nullptr;
  if (!reader.SelectNodes(L"*", nullptr, raw)) return;
  std::unique_ptr<QXXmlNodeList> children(raw);
  while (visits < kMaxVisits && reader.MoveToNextNode(children.get(), nullptr)) {
    ++visits;
    Walk(reader, depth + 1, visits);
    if (!reader.MoveToParent()) Fail("cannot leave an entered element");
  }
  // By name, through the namespace the reader was made with.
  reader.MoveToChild(L"item", L"urn:fuzz", nullptr) && reader.MoveToParent();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::TempDir& dir = fuzz::ProcessTempDir();
  const std::wstring input = fuzz::Wide(dir.Write("input.xml", data, size));
  std::unique_ptr<QXXmlDocument> document(QXXmlDocument::Create());
  if (!document) Fail("Create gave null");
  bool parseError = false;
  if (!document->LoadFile(input.c_str(), parseError, nullptr, false) || parseError) return 0;

  std::unique_ptr<XmlReader> reader(XmlReader::Create(document.get(), L"urn:fuzz"));
  if (!reader) return 0; // no document element
  int visits = 0;
  Walk(*reader, 0, visits);
  if (!reader->Reset()) Fail("Reset failed");
  ReadCurrent(*reader);
  return 0;
}
