// Building namespaced documents from elements made outside the tree, the
// way request envelopes are built, and what the saved file says.

#include "XmlTestSupport.h"

using namespace xmltest;

namespace {

const wchar_t* const kSoap = L"http://schemas.xmlsoap.org/soap/envelope/";
const wchar_t* const kXls = L"http://www.opengis.net/xls";
const wchar_t* const kXsi = L"http://www.w3.org/2001/XMLSchema-instance";

// BindAll binds the XPath prefixes s, x, i and p to the URIs the documents use. Selections then
// match by namespace URI, not by the prefixes written in the saved text. Because ASSERT_TRUE sits
// in a void helper, a failure returns only from BindAll, not from the test.
class BuildTest : public XmlFileTest {
protected:
  void BindAll(QXXmlDocument& doc) {
    ASSERT_TRUE(doc.SetProperty(L"SelectionNamespaces",
                                L"xmlns:s='http://schemas.xmlsoap.org/soap/envelope/' "
                                L"xmlns:x='http://www.opengis.net/xls' "
                                L"xmlns:i='http://www.w3.org/2001/XMLSchema-instance' "
                                L"xmlns:p='urn:params' "));
  }
};

TEST_F(BuildTest, EnvelopeDeclaredOnceOnTheRoot) {
  DocPtr doc(QXXmlDocument::Create());
  // The declaration is a processing instruction with target xml on the document node. The count at
  // the end checks that the save writes it once and adds no second one.
  NodePtr declaration(doc->CreateProcessingInstruction(L"xml", L"version='1.0' encoding='utf-8'"));
  doc->AppendChild(declaration.get());
  NodePtr envelope(doc->CreateElementNS(L"soapenv:Envelope", kSoap));
  ASSERT_TRUE(envelope);
  EXPECT_EQ(NameOf(envelope.get()), L"soapenv:Envelope");
  // Declaring all three prefixes on the envelope puts them in scope for every descendant. Each
  // later use then needs no declaration of its own, which the counts of exactly one xmlns per
  // prefix check.
  ASSERT_TRUE(envelope->SetAttribute(L"xmlns:soapenv", kSoap));
  ASSERT_TRUE(envelope->SetAttribute(L"xmlns:xls", kXls));
  ASSERT_TRUE(envelope->SetAttribute(L"xmlns:xsi", kXsi));
  ASSERT_TRUE(doc->AppendChild(envelope.get()));
  NodePtr body(doc->CreateElementNS(L"soapenv:Body", kSoap));
  ASSERT_TRUE(envelope->AppendChild(body.get()));
  NodePtr xls(doc->CreateElementNS(L"xls:XLS", kXls));
  ASSERT_TRUE(xls->SetAttribute(L"version", L"1.1"));
  ASSERT_TRUE(body->AppendChild(xls.get()));

  // Attributes set before the element is placed: xsi is not in scope yet.
  NodePtr header(doc->CreateElementNS(L"xls:_Header", kXls));
  // After the reload this still has to select as @i:type and keep the name xsi:type. So the prefix
  // is resolved once the element is placed under the envelope.
  ASSERT_TRUE(header->SetAttribute(L"xsi:type", L"xls:RequestHeaderType"));
  ASSERT_TRUE(header->SetAttribute(L"clientName", L"name"));
  ASSERT_TRUE(xls->AppendChild(header.get()));

  // A namespace new to the envelope, declared on the element that uses it.
  NodePtr request(doc->CreateElementNS(L"xls:_Body", kXls));
  ASSERT_TRUE(request->SetAttributeNumber(L"maximumResponses", 25));
  ASSERT_TRUE(xls->AppendChild(request.get()));
  NodePtr parameters(doc->CreateElementNS(L"xls:_RequestParameters", kXls));
  ASSERT_TRUE(parameters->SetAttribute(L"xmlns:ns", L"urn:params"));
  ASSERT_TRUE(parameters->SetAttribute(L"xsi:type", L"ns:GeocodeRequestType"));
  ASSERT_TRUE(request->AppendChild(parameters.get()));

  std::string bytes;
  // `bytes` holds the saved text for the Count checks, and `again` is the reloaded document used
  // for the XPath checks.
  DocPtr again = SaveAndReload(*doc, bytes);
  EXPECT_EQ(Count(bytes, "<?xml"), 1u) << bytes;
  EXPECT_EQ(Count(bytes, "xmlns:soapenv="), 1u) << bytes;
  EXPECT_EQ(Count(bytes, "xmlns:xls="), 1u) << bytes;
  EXPECT_EQ(Count(bytes, "xmlns:xsi="), 1u) << bytes;
  EXPECT_EQ(Count(bytes, "xmlns:ns="), 1u) << bytes;
  EXPECT_NE(bytes.find("maximumResponses=\"25\""), std::string::npos) << bytes;

  BindAll(*again);
  NodePtr root = Root(*again);
  NodePtr type = Select(root.get(), L"s:Body/x:XLS/x:_Header/@i:type");
  ASSERT_TRUE(type) << bytes;
  EXPECT_EQ(TextOf(type.get()), L"xls:RequestHeaderType");
  EXPECT_EQ(NameOf(type.get()), L"xsi:type");
  // The predicate matches only if the xsi:type attribute ended up in the xsi namespace.
  NodePtr params = Select(root.get(), L"s:Body/x:XLS/x:_Body/x:_RequestParameters[@i:type]");
  ASSERT_TRUE(params) << bytes;
  EXPECT_EQ(NameOf(params.get()), L"xls:_RequestParameters");
}

TEST_F(BuildTest, ElementsAppendedWhereTheirNamespaceIsUnknownDeclareIt) {
  DocPtr doc(QXXmlDocument::Create());
  NodePtr root(doc->CreateRootElement(L"root", L" /"));
  NodePtr a(doc->CreateElementNS(L"a:item", L"urn:a"));
  NodePtr b(doc->CreateElementNS(L"inner", L"urn:b")); // default namespace
  // plain has no namespace, yet sits inside an element whose default namespace is urn:b. The
  // unprefixed step `plain` at the end checks it did not take on urn:b, because an unprefixed
  // XPath name matches only no namespace.
  NodePtr plain(doc->CreateElement(L"plain"));
  ASSERT_TRUE(b->AppendChild(plain.get()));
  ASSERT_TRUE(a->AppendChild(b.get()));
  ASSERT_TRUE(root->AppendChild(a.get()));
  // A prefix bound to another URI where the element is placed.
  ASSERT_TRUE(root->SetAttribute(L"xmlns:c", L"urn:other"));
  NodePtr c(doc->CreateElementNS(L"c:clash", L"urn:c"));
  // Root binds c to urn:other, and the element wants urn:c. The C:clash check shows the saved
  // output binds the prefix correctly where the element is.
  ASSERT_TRUE(root->AppendChild(c.get()));

  std::string bytes;
  DocPtr again = SaveAndReload(*doc, bytes);
  ASSERT_TRUE(again->SetProperty(L"SelectionNamespaces",
                                 L"xmlns:A='urn:a' xmlns:B='urn:b' xmlns:C='urn:c'"));
  NodePtr reloaded = Root(*again);
  EXPECT_TRUE(Select(reloaded.get(), L"A:item/B:inner/plain")) << bytes;
  EXPECT_TRUE(Select(reloaded.get(), L"C:clash")) << bytes;
}

TEST_F(BuildTest, UnknownPrefixLeftUnresolvedRefusesToSave) {
  DocPtr doc(QXXmlDocument::Create());
  NodePtr root(doc->CreateRootElement(L"root", L" /"));
  ASSERT_TRUE(root->SetAttribute(L"q:attr", L"v"));
  // The undeclared q prefix makes the save fail, and the next check shows no partial file is left
  // behind.
  EXPECT_FALSE(doc->SaveFile(WPath("out.xml").c_str()));
  EXPECT_FALSE(std::filesystem::exists(Path("out.xml")));
  // Declaring the prefix later makes it a namespaced attribute.
  ASSERT_TRUE(root->SetAttribute(L"xmlns:q", L"urn:q"));
  std::string bytes;
  DocPtr again = SaveAndReload(*doc, bytes);
  ASSERT_TRUE(again->SetProperty(L"SelectionNamespaces", L"xmlns:Q='urn:q'"));
  EXPECT_TRUE(Select(Root(*again).get(), L"@Q:attr")) << bytes;
}

TEST_F(BuildTest, CreateRootElementReplacesTheRoot) {
  DocPtr doc = Load("<old><child/></old>");
  NodePtr old = Root(*doc);
  // On a loaded document this replaces the document element. The old handle stays valid and can
  // even be put under the new root.
  NodePtr fresh(doc->CreateRootElement(L"fresh", L" /"));
  ASSERT_TRUE(fresh);
  EXPECT_EQ(NameOf(Root(*doc).get()), L"fresh");
  // The old root lives on outside the tree until the document ends.
  EXPECT_EQ(NameOf(old.get()), L"old");
  ASSERT_TRUE(fresh->AppendChild(old.get()));
  EXPECT_TRUE(Select(fresh.get(), L"old/child"));
}

TEST_F(BuildTest, InvalidNamesAreRefused) {
  DocPtr doc(QXXmlDocument::Create());
  // Refused in turn: a leading digit, an empty name, a null name, an empty local part, a prefix
  // with an empty namespace, the reserved xmlns prefix, a space in a name and a colon in a
  // processing instruction target. Each fails at creation with nullptr.
  EXPECT_EQ(doc->CreateElement(L"1bad"), nullptr);
  EXPECT_EQ(doc->CreateElement(L""), nullptr);
  EXPECT_EQ(doc->CreateElement(nullptr), nullptr);
  EXPECT_EQ(doc->CreateElementNS(L"p:", L"urn:p"), nullptr);
  EXPECT_EQ(doc->CreateElementNS(L"p:x", L""), nullptr);
  EXPECT_EQ(doc->CreateElementNS(L"xmlns:x", L"urn:x"), nullptr);
  EXPECT_EQ(doc->CreateRootElement(L"a b", L" /"), nullptr);
  EXPECT_EQ(doc->CreateProcessingInstruction(L"p:i", L""), nullptr);
}

TEST_F(BuildTest, UnplacedNodesEndWithTheDocument) {
  // Run under the address sanitizer: neither leaks nor double frees.
  DocPtr doc(QXXmlDocument::Create());
  NodePtr root(doc->CreateRootElement(L"root", L" /"));
  {
    // Each handle in this block goes out of scope while the document lives. They cover a loose
    // subtree, a lone processing instruction, a node removed and put elsewhere, and a node the
    // tree frees first.
    NodePtr loose(doc->CreateElementNS(L"p:loose", L"urn:p"));
    NodePtr child(doc->CreateElement(L"child"));
    ASSERT_TRUE(loose->AppendChild(child.get()));
    NodePtr pi(doc->CreateProcessingInstruction(L"target", L"data"));
    NodePtr moved(doc->CreateElement(L"moved"));
    ASSERT_TRUE(root->AppendChild(moved.get()));
    ASSERT_TRUE(root->RemoveChild(moved.get(), nullptr));
    ASSERT_TRUE(loose->AppendChild(moved.get()));
    NodePtr placed(doc->CreateElement(L"placed"));
    ASSERT_TRUE(root->AppendChild(placed.get()));
    // SetText replaces root's children, so `placed` leaves the tree while its handle still lives.
    // The handle's release at the end of the block must not free it again.
    ASSERT_TRUE(root->SetText(L"frees placed"));
  }
  bool parseError = false;
  WriteBytes(Path("other.xml"), "<other/>");
  // orphan is made before LoadFile replaces the tree, and after is made from the new tree, so both
  // kinds of handle end with the document.
  NodePtr orphan(doc->CreateElement(L"orphan"));
  ASSERT_TRUE(doc->LoadFile(WPath("other.xml").c_str(), parseError, nullptr, false));
  EXPECT_EQ(NameOf(Root(*doc).get()), L"other");
  NodePtr after(doc->CreateElement(L"after"));
}

} // namespace
