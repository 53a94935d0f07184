/*
 * Tests for XmlReader, a cursor over a QXXmlDocument that starts on the document element. It moves
 * by child name plus namespace URI or by raw XPath, steps through node lists, and goes back up to
 * parents. A reader is built either with one URI taken as the default namespace, which gets a
 * generated prefix, or with a caller's NameSpaceMap. As the cursor descends, the document's
 * declarations join its prefixes, and leaving an element or calling Reset drops what that element
 * declared. Moves set the document's selection namespaces, so readers sharing one document affect
 * each other.
 */
#include "xml/XmlTestSupport.h"

#include <quorvex/xml/NameSpaceMap.h>
#include <quorvex/xml/XmlReader.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using xmltest::kSoapURI;
using xmltest::kXlsURI;
using xmltest::kXsiURI;
using Reader = std::unique_ptr<XmlReader>;
using List = std::unique_ptr<QXXmlNodeList>;
using Map = std::unique_ptr<NameSpaceMap>;

// "(none)" marks a reader with no current node.
std::wstring CurrentName(XmlReader& reader) {
  QXXmlNode* node = nullptr;
  return reader.GetCurrentNode(node) ? xmltest::NameOf(node) : L"(none)";
}

// Entries the map refuses are freed by the unique_ptr; accepted ones are released to the map.
Map MapWith(std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> entries) {
  Map map(NameSpaceMap::Create());
  for (const auto& [prefix, uri] : entries) {
    std::unique_ptr<NameSpaceInfo> entry(NameSpaceInfo::Create(prefix, uri));
    if (map->Add(entry.get())) entry.release();
  }
  return map;
}

class SoapEnvelope : public testing::Test {
protected:
  void SetUp() override {
    document = xmltest::LoadData("soap_envelope.xml");
    ASSERT_TRUE(document);
    // kXlsURI is given as the default namespace, so the reader generates ns for it.
    reader.reset(XmlReader::Create(document.get(), kXlsURI));
    ASSERT_TRUE(reader);
  }

  // Steps from the envelope down to the XLS element (default namespace).
  void DescendToXls() {
    ASSERT_TRUE(reader->MoveToChild(L"Body", kSoapURI, nullptr));
    QXXmlNode* xls = nullptr;
    ASSERT_TRUE(reader->MoveToChild(L"XLS", kXlsURI, &xls));
    // In the file, XLS sits in the default namespace, so its node name has no prefix even though
    // the reader qualifies it as ns:XLS.
    EXPECT_EQ(xmltest::NameOf(xls), L"XLS");
  }

  std::unique_ptr<QXXmlDocument> document;
  Reader reader;
};

TEST_F(SoapEnvelope, StartsOnTheDocumentElementAndNeverLeavesIt) {
  EXPECT_EQ(CurrentName(*reader), L"soapenv:Envelope");
  // The document element is the top; MoveToParent fails there and the reader stays put.
  EXPECT_FALSE(reader->MoveToParent());
  EXPECT_EQ(CurrentName(*reader), L"soapenv:Envelope");
}

TEST_F(SoapEnvelope, PrefixedAndDefaultNamespaceChildren) {
  // Body takes soapenv from the document's declaration, while XLS, in the reader's default
  // namespace, takes the generated ns.
  EXPECT_EQ(reader->QualifyName(L"Body", kSoapURI), L"soapenv:Body");
  EXPECT_EQ(reader->QualifyName(L"XLS", kXlsURI), L"ns:XLS");
  DescendToXls();
  std::wstring value;
  // version and sessionID have no namespace, so the overload without a URI reads them by plain
  // name.
  ASSERT_TRUE(reader->GetAttribute(L"version", value));
  EXPECT_EQ(value, L"1.1");
  ASSERT_TRUE(reader->MoveToChild(L"ResponseHeader", kXlsURI, nullptr));
  ASSERT_TRUE(reader->GetAttribute(L"sessionID", value));
  EXPECT_EQ(value, L"s-42");
  ASSERT_TRUE(reader->MoveToParent());
  EXPECT_EQ(CurrentName(*reader), L"XLS");
}

TEST_F(SoapEnvelope, AbsentChildLeavesTheReaderInPlace) {
  // A non-null sentinel that is only compared, never dereferenced, shows that a failed move leaves
  // the out pointer as it was.
  QXXmlNode* untouched = reinterpret_cast<QXXmlNode*>(0x1);
  EXPECT_FALSE(reader->MoveToChild(L"Fault", kSoapURI, &untouched));
  EXPECT_EQ(untouched, reinterpret_cast<QXXmlNode*>(0x1));
  EXPECT_FALSE(reader->MoveToChild(L"Body", kXlsURI, nullptr)); // wrong namespace
  EXPECT_FALSE(reader->MoveToChild(L"bad:", nullptr, nullptr)); // not an expression
  EXPECT_FALSE(reader->MoveToChild(nullptr, nullptr, nullptr));
  EXPECT_EQ(CurrentName(*reader), L"soapenv:Envelope");
  EXPECT_TRUE(reader->MoveToChild(L"Body", kSoapURI, nullptr));
}

// One item's readings. Each *Read flag keeps the getter's return, so a missing or unreadable
// attribute is told apart from a false or zero value.
struct ItemValues {
  std::wstring text;
  bool okRead;
  bool ok;
  bool valueRead;
  double value;
  bool typeRead;
  std::wstring type;
};

TEST_F(SoapEnvelope, WalksEveryMatchOfSelectNodes) {
  DescendToXls();
  ASSERT_TRUE(reader->MoveToChild(L"Response", kXlsURI, nullptr));
  QXXmlNodeList* raw = nullptr;
  ASSERT_TRUE(reader->SelectNodes(L"Item", kXlsURI, raw));
  const List items(raw);
  ASSERT_EQ(items->GetLength(), 3);
  EXPECT_EQ(CurrentName(*reader), L"Response"); // selecting does not move

  std::vector<ItemValues> seen;
  QXXmlNode* node = nullptr;
  // Each step puts the reader on the next list node and returns it through node; MoveToParent goes
  // back to Response so every step starts from the same place.
  while (reader->MoveToNextNode(items.get(), &node)) {
    QXXmlNode* current = nullptr;
    ASSERT_TRUE(reader->GetCurrentNode(current));
    EXPECT_EQ(current, node);
    ItemValues v{};
    EXPECT_TRUE(reader->GetText(v.text));
    v.okRead = reader->GetAttributeTypedA(L"ok", &v.ok);
    v.valueRead = reader->GetAttributeTypedB(L"value", &v.value);
    v.typeRead = reader->GetAttribute(L"type", kXsiURI, v.type);
    seen.push_back(v);
    ASSERT_TRUE(reader->MoveToParent());
  }
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].text, L"first");
  EXPECT_TRUE(seen[0].okRead && seen[0].ok);
  EXPECT_TRUE(seen[0].valueRead);
  EXPECT_DOUBLE_EQ(seen[0].value, 2.5);
  EXPECT_TRUE(seen[0].typeRead);
  EXPECT_EQ(seen[0].type, L"Point");
  // Item two reads ok as false and value as -1000 and has no xsi:type; item three yields neither
  // ok nor value.
  EXPECT_TRUE(seen[1].okRead && !seen[1].ok);
  EXPECT_DOUBLE_EQ(seen[1].value, -1000.0);
  EXPECT_FALSE(seen[1].typeRead);
  EXPECT_FALSE(seen[2].okRead);
  EXPECT_FALSE(seen[2].valueRead);
  // Once the list is used up the reader stays on Response, further steps fail, and a null list
  // fails too.
  EXPECT_EQ(CurrentName(*reader), L"Response");
  EXPECT_FALSE(reader->MoveToNextNode(items.get(), nullptr));
  EXPECT_FALSE(reader->MoveToNextNode(nullptr, nullptr));
}

TEST_F(SoapEnvelope, AttributeGettersWithANamespace) {
  DescendToXls();
  // With no URI the expression is used as written; ns is the reader's generated prefix for its
  // default URI.
  ASSERT_TRUE(reader->MoveToChild(L"ns:Response/ns:Item", nullptr, nullptr));
  bool ok = false;
  double value = 0;
  std::wstring type;
  EXPECT_TRUE(reader->GetAttribute(L"type", kXsiURI, type));
  EXPECT_EQ(type, L"Point");
  // When a URI is given, the prefix written in the name is ignored and the URI's own prefix is
  // used.
  EXPECT_TRUE(reader->GetAttribute(L"anything:type", kXsiURI, type));
  EXPECT_FALSE(reader->GetAttribute(L"type", L"urn:unknown", type));
  // Unprefixed attributes are in no namespace; a URI in scope qualifies them.
  EXPECT_FALSE(reader->GetAttributeTypedA(L"ok", kXlsURI, &ok));
  EXPECT_TRUE(reader->GetAttributeTypedA(L"ok", nullptr, &ok));
  EXPECT_TRUE(ok);
  EXPECT_TRUE(reader->GetAttributeTypedB(L"value", nullptr, &value));
  EXPECT_DOUBLE_EQ(value, 2.5);
}

TEST_F(SoapEnvelope, ResetReturnsToTheDocumentElement) {
  DescendToXls();
  ASSERT_TRUE(reader->MoveToChild(L"Response", kXlsURI, nullptr));
  // Reset returns to the envelope, and the default namespace still qualifies afterwards; calling
  // Reset twice in a row also works.
  ASSERT_TRUE(reader->Reset());
  EXPECT_EQ(CurrentName(*reader), L"soapenv:Envelope");
  EXPECT_FALSE(reader->MoveToParent());
  EXPECT_EQ(reader->QualifyName(L"XLS", kXlsURI), L"ns:XLS");
  DescendToXls();
  ASSERT_TRUE(reader->Reset());
  ASSERT_TRUE(reader->Reset());
  EXPECT_TRUE(reader->MoveToChild(L"Body", kSoapURI, nullptr));
}

TEST_F(SoapEnvelope, QualifyNameLeavesNamesOfUnknownOrNoNamespaceAlone) {
  // With a null or unknown URI the name is returned as given, prefix included.
  EXPECT_EQ(reader->QualifyName(L"Body", nullptr), L"Body");
  EXPECT_EQ(reader->QualifyName(L"x:Body", nullptr), L"x:Body");
  EXPECT_EQ(reader->QualifyName(L"Body", L"urn:unknown"), L"Body");
}

TEST(XmlReaderDefaultNamespace, TheDocumentsDeclarationsJoinTheCallersMap) {
  const auto document = xmltest::LoadData("soap_envelope.xml");
  ASSERT_TRUE(document);
  const Map map = MapWith({{L"s", kSoapURI}});
  const Reader reader(XmlReader::Create(document.get(), map.get()));
  ASSERT_TRUE(reader);
  // The document's explicit prefix for the URI replaces the map's.
  EXPECT_FALSE(reader->MoveToChild(L"s:Body", nullptr, nullptr));
  EXPECT_EQ(reader->QualifyName(L"Body", kSoapURI), L"soapenv:Body");
  ASSERT_TRUE(reader->MoveToChild(L"Body", kSoapURI, nullptr));
  // XLS's default declaration is in scope only once the reader stands on XLS, so until then
  // Response gets no prefix.
  EXPECT_EQ(reader->QualifyName(L"Response", kXlsURI), L"Response"); // not in scope yet
  // local-name() matches XLS without any prefix for its namespace.
  ASSERT_TRUE(reader->MoveToChild(L"*[local-name()='XLS']", nullptr, nullptr));
  EXPECT_EQ(reader->QualifyName(L"Response", kXlsURI), L"ns:Response");
  EXPECT_TRUE(reader->MoveToChild(L"Response", kXlsURI, nullptr));
}

TEST(XmlReaderCallerMap, StaysTheCallersAndUnchanged) {
  const auto document = xmltest::LoadData("soap_envelope.xml");
  ASSERT_TRUE(document);
  const Map map = MapWith({{L"x", kXlsURI}});
  {
    const Reader reader(XmlReader::Create(document.get(), map.get()));
    ASSERT_TRUE(reader);
    ASSERT_TRUE(reader->MoveToChild(L"Body", kSoapURI, nullptr));
    ASSERT_TRUE(reader->MoveToChild(L"x:XLS", nullptr, nullptr));
    ASSERT_TRUE(reader->Reset());
  }
  // Even after the reader moved through scopes and was destroyed, the map still holds its single x
  // entry.
  ASSERT_EQ(map->GetCount(), 1u);
  EXPECT_EQ(map->QualifyName(L"XLS", kXlsURI), L"x:XLS");
}

TEST(XmlReaderCreate, RefusesWhatItCannotRead) {
  const auto document = xmltest::LoadData("soap_envelope.xml");
  ASSERT_TRUE(document);
  const Map map(NameSpaceMap::Create());
  const std::unique_ptr<QXXmlDocument> empty(QXXmlDocument::Create());
  ASSERT_TRUE(empty);
  // A null document, a null URI, a null map, and a document with no element all give no reader.
  EXPECT_EQ(XmlReader::Create(nullptr, kXlsURI), nullptr);
  EXPECT_EQ(XmlReader::Create(document.get(), static_cast<const wchar_t*>(nullptr)), nullptr);
  EXPECT_EQ(XmlReader::Create(nullptr, map.get()), nullptr);
  EXPECT_EQ(XmlReader::Create(document.get(), static_cast<const NameSpaceMap*>(nullptr)), nullptr);
  EXPECT_EQ(XmlReader::Create(empty.get(), kXlsURI), nullptr);
  EXPECT_EQ(XmlReader::Create(empty.get(), map.get()), nullptr);
}

class NestedScopes : public testing::Test {
protected:
  void SetUp() override {
    document = xmltest::LoadData("nested_scopes.xml");
    ASSERT_TRUE(document);
    const Map empty(NameSpaceMap::Create());
    // The map is destroyed at the end of SetUp while the reader stays in use, so only the
    // document's declarations supply prefixes.
    reader.reset(XmlReader::Create(document.get(), empty.get()));
    ASSERT_TRUE(reader);
  }

  std::unique_ptr<QXXmlDocument> document;
  Reader reader;
};

TEST_F(NestedScopes, APrefixDeclaredBelowWorksOnlyInsideItsElement) {
  // b is declared on a:outer: unknown at the root.
  EXPECT_FALSE(reader->MoveToChild(L"a:outer/b:mid", nullptr, nullptr));
  ASSERT_TRUE(reader->MoveToChild(L"a:outer", nullptr, nullptr));
  EXPECT_EQ(reader->QualifyName(L"mid", L"urn:b"), L"b:mid");
  ASSERT_TRUE(reader->MoveToChild(L"b:mid", nullptr, nullptr));
  ASSERT_TRUE(reader->MoveToParent());
  ASSERT_TRUE(reader->MoveToParent());
  // Back at the root, b is out of scope again: mid gets no prefix and the path fails.
  EXPECT_EQ(reader->QualifyName(L"mid", L"urn:b"), L"mid");
  EXPECT_FALSE(reader->MoveToChild(L"a:outer/b:mid", nullptr, nullptr));
  EXPECT_EQ(CurrentName(*reader), L"root");
}

TEST_F(NestedScopes, ARedeclaredPrefixKeepsPrefixesDistinct) {
  // outer is found by URI; the root binds a to urn:a1, as a:outer shows after Reset below.
  ASSERT_TRUE(reader->MoveToChild(L"outer", L"urn:a1", nullptr));
  ASSERT_TRUE(reader->MoveToChild(L"mid", L"urn:b", nullptr));
  // b:mid binds a to urn:a2; the scope already gives a to urn:a1, so the
  // new URI gets a1 and a keeps meaning urn:a1.
  EXPECT_EQ(reader->QualifyName(L"inner", L"urn:a2"), L"a1:inner");
  EXPECT_EQ(reader->QualifyName(L"inner", L"urn:a1"), L"a:inner");
  // a still means urn:a1 here, so a:inner misses the urn:a2 element.
  EXPECT_FALSE(reader->MoveToChild(L"a:inner", nullptr, nullptr));
  QXXmlNode* inner = nullptr;
  ASSERT_TRUE(reader->MoveToChild(L"inner", L"urn:a2", &inner));
  std::wstring text;
  ASSERT_TRUE(reader->GetText(text));
  EXPECT_EQ(text, L"deep");
  ASSERT_TRUE(reader->MoveToParent());
  ASSERT_TRUE(reader->MoveToParent());
  // Back on outer, urn:a2 is out of scope and inner gets no prefix.
  EXPECT_EQ(reader->QualifyName(L"inner", L"urn:a2"), L"inner");

  // Redeclaring a prefix with the URI it already has changes nothing.
  ASSERT_TRUE(reader->MoveToChild(L"mid2", L"urn:b", nullptr));
  EXPECT_EQ(reader->QualifyName(L"same", L"urn:a1"), L"a:same");
  ASSERT_TRUE(reader->MoveToChild(L"a:same", nullptr, nullptr));
}

TEST_F(NestedScopes, ResetDropsTheScopesOfTheElementsLeft) {
  ASSERT_TRUE(reader->MoveToChild(L"a:outer", nullptr, nullptr));
  ASSERT_TRUE(reader->MoveToChild(L"b:mid", nullptr, nullptr));
  // a1 is a renumbered, as in NameSpaceMap.
  ASSERT_EQ(reader->QualifyName(L"inner", L"urn:a2"), L"a1:inner");
  ASSERT_TRUE(reader->Reset());
  EXPECT_EQ(CurrentName(*reader), L"root");
  EXPECT_EQ(reader->QualifyName(L"mid", L"urn:b"), L"mid");
  EXPECT_EQ(reader->QualifyName(L"inner", L"urn:a2"), L"inner");
  // The root's own binding of a to urn:a1 survives Reset.
  EXPECT_EQ(reader->QualifyName(L"outer", L"urn:a1"), L"a:outer");
  EXPECT_FALSE(reader->MoveToChild(L"a:outer/b:mid", nullptr, nullptr));
  EXPECT_FALSE(reader->MoveToParent());
  EXPECT_TRUE(reader->MoveToChild(L"a:outer", nullptr, nullptr));
}

TEST_F(NestedScopes, TextGetters) {
  QXXmlNodeList* raw = nullptr;
  ASSERT_TRUE(reader->SelectNodes(L"outer", L"urn:a1", raw));
  const List outers(raw);
  // Two outer elements. Between list steps, MoveToParent returns to the root so the second step is
  // taken from there.
  ASSERT_EQ(outers->GetLength(), 2);
  ASSERT_TRUE(reader->MoveToNextNode(outers.get(), nullptr));
  ASSERT_TRUE(reader->MoveToParent());
  ASSERT_TRUE(reader->MoveToNextNode(outers.get(), nullptr));
  ASSERT_TRUE(reader->MoveToChild(L"flag", nullptr, nullptr));
  bool flag = false;
  // flag's text reads as a bool but not as a number; count's 12.5 reads as a number but not as a
  // bool.
  ASSERT_TRUE(reader->GetTextBool(flag));
  EXPECT_TRUE(flag);
  double number = 0;
  EXPECT_FALSE(reader->GetTextNumber(number));
  ASSERT_TRUE(reader->MoveToParent());
  ASSERT_TRUE(reader->MoveToChild(L"count", nullptr, nullptr));
  ASSERT_TRUE(reader->GetTextNumber(number));
  EXPECT_DOUBLE_EQ(number, 12.5);
  EXPECT_FALSE(reader->GetTextBool(flag));
}

TEST(XmlReaderExplicitPrefix, TheDocumentsPrefixReplacesTheGeneratedOne) {
  const auto document = xmltest::LoadData("xls_explicit_prefix.xml");
  ASSERT_TRUE(document);
  // The default URI requested is kXlsURI, but the document declares xls for it explicitly, so ns
  // is never used.
  const Reader reader(XmlReader::Create(document.get(), kXlsURI));
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->QualifyName(L"Response", kXlsURI), L"xls:Response");
  EXPECT_FALSE(reader->MoveToChild(L"ns:Response", nullptr, nullptr));
  ASSERT_TRUE(reader->MoveToChild(L"Response", kXlsURI, nullptr));
  EXPECT_EQ(reader->QualifyName(L"Item", kXlsURI), L"xls:Item");
  QXXmlNodeList* raw = nullptr;
  ASSERT_TRUE(reader->SelectNodes(L"Item", kXlsURI, raw));
  const List items(raw);
  std::vector<std::wstring> texts;
  while (reader->MoveToNextNode(items.get(), nullptr)) {
    std::wstring text;
    EXPECT_TRUE(reader->GetText(text));
    texts.push_back(text);
    EXPECT_TRUE(reader->MoveToParent());
  }
  // The items come back in document order.
  EXPECT_EQ(texts, (std::vector<std::wstring>{L"one", L"two"}));

  ASSERT_TRUE(reader->Reset());
  EXPECT_EQ(reader->QualifyName(L"Response", kXlsURI), L"xls:Response");
  std::wstring version;
  // After Reset, version is read on the document element.
  ASSERT_TRUE(reader->GetAttribute(L"version", version));
  EXPECT_EQ(version, L"1.2");
}

TEST(XmlReaderUndeclaredDefault, MovesBelowAnElementThatUndeclaresTheDefault) {
  const auto document = xmltest::LoadData("undeclared_default.xml");
  ASSERT_TRUE(document);
  const Reader reader(XmlReader::Create(document.get(), L"urn:d"));
  ASSERT_TRUE(reader);
  // plain and leaf are reached with a null URI, unprefixed, below the element that the test's name
  // says undeclares the default.
  ASSERT_TRUE(reader->MoveToChild(L"plain", nullptr, nullptr));
  ASSERT_TRUE(reader->MoveToChild(L"leaf", nullptr, nullptr));
  std::wstring text;
  ASSERT_TRUE(reader->GetText(text));
  EXPECT_EQ(text, L"x");
  ASSERT_TRUE(reader->MoveToParent());
  ASSERT_TRUE(reader->MoveToParent());
  // Back at the root, the default urn:d applies again to named.
  EXPECT_TRUE(reader->MoveToChild(L"named", L"urn:d", nullptr));
}

// An element whose declarations the document cannot take as selection
// namespaces (a URI holding both quote characters): entering it fails, yet
// the reader stands on it, and leaving it works.
TEST(XmlReaderRefusedScope, EnteringStillMovesAndTheReaderStaysUsable) {
  xmltest::DocumentWithRoot doc(L"root");
  ASSERT_TRUE(doc.root);
  for (const wchar_t* name : {L"odd", L"plain"}) {
    const std::unique_ptr<QXXmlNode> child(doc.document->CreateElement(name));
    ASSERT_TRUE(child);
    ASSERT_TRUE(doc.root->AppendChild(child.get()));
  }
  QXXmlNode* raw = nullptr;
  ASSERT_TRUE(doc.root->SelectSingleNode(L"odd", raw));
  const std::unique_ptr<QXXmlNode> odd(raw);
  // Holding both quote characters, this URI fits in neither quoting of the selection-namespaces
  // text.
  ASSERT_TRUE(odd->SetAttribute(L"xmlns:q", L"urn:both'\""));

  const Map empty(NameSpaceMap::Create());
  const Reader reader(XmlReader::Create(doc.document.get(), empty.get()));
  ASSERT_TRUE(reader);
  QXXmlNode* untouched = nullptr;
  // The move fails and the out pointer stays null, yet the reader now stands on odd.
  EXPECT_FALSE(reader->MoveToChild(L"odd", nullptr, &untouched));
  EXPECT_EQ(untouched, nullptr);
  EXPECT_EQ(CurrentName(*reader), L"odd");
  EXPECT_TRUE(reader->MoveToParent());
  EXPECT_EQ(CurrentName(*reader), L"root");

  QXXmlNodeList* rawList = nullptr;
  ASSERT_TRUE(reader->SelectNodes(L"*", nullptr, rawList));
  const List children(rawList);
  // Through a node list the step onto odd also fails while still moving; after going back, the
  // next step reaches plain normally.
  EXPECT_FALSE(reader->MoveToNextNode(children.get(), nullptr));
  EXPECT_EQ(CurrentName(*reader), L"odd");
  EXPECT_TRUE(reader->MoveToParent());
  EXPECT_TRUE(reader->MoveToNextNode(children.get(), nullptr));
  EXPECT_EQ(CurrentName(*reader), L"plain");
  EXPECT_TRUE(reader->MoveToParent());
  EXPECT_FALSE(reader->MoveToParent());
}

TEST(XmlReaderSharedDocument, TheLastMoveDecidesTheSelectionNamespaces) {
  const auto document = xmltest::LoadData("nested_scopes.xml");
  ASSERT_TRUE(document);
  const Map empty(NameSpaceMap::Create());
  const Reader first(XmlReader::Create(document.get(), empty.get()));
  const Reader second(XmlReader::Create(document.get(), empty.get()));
  ASSERT_TRUE(first && second);
  // first enters outer, reaches mid with b in scope, then returns to outer.
  ASSERT_TRUE(first->MoveToChild(L"a:outer", nullptr, nullptr));
  EXPECT_TRUE(first->MoveToChild(L"b:mid", nullptr, nullptr));
  ASSERT_TRUE(first->MoveToParent());
  ASSERT_TRUE(second->MoveToChild(L"a:outer", nullptr, nullptr));
  ASSERT_TRUE(second->MoveToParent()); // the root's scope, without b
  // second's last move set the document's selection namespaces to the root's scope, so first,
  // though on outer, no longer resolves b.
  EXPECT_FALSE(first->MoveToChild(L"b:mid", nullptr, nullptr));
}

} // namespace
