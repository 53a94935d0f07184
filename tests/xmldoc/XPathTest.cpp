// XPath selection with prefixes bound by the "SelectionNamespaces" property.

#include "XmlTestSupport.h"

using namespace xmltest;

namespace {

// kSoap is a SOAP envelope using the prefixes soapenv and xls, with two Item elements carrying
// n='1' and n='2'.
class XPathTest : public XmlFileTest {
protected:
  const std::string kSoap =
      "<soapenv:Envelope xmlns:soapenv='http://schemas.xmlsoap.org/soap/envelope/'>"
      "<soapenv:Body><xls:XLS xmlns:xls='http://www.opengis.net/xls' version='1.1'>"
      "<xls:Response><xls:Item n='1'>first</xls:Item><xls:Item n='2'>second</xls:Item>"
      "</xls:Response></xls:XLS></soapenv:Body></soapenv:Envelope>";
};

TEST_F(XPathTest, PrefixesComeFromSelectionNamespaces) {
  DocPtr doc = Load(kSoap);
  // Only "XPath" is taken here; "XSLPattern" is refused.
  ASSERT_TRUE(doc->SetProperty(L"SelectionLanguage", L"XPath"));
  // Other prefixes than the document's, both quote styles, a default
  // declaration that XPath ignores, and the trailing blank.
  ASSERT_TRUE(doc->SetProperty(L"SelectionNamespaces",
                               L"xmlns='urn:ignored' xmlns:s='http://schemas.xmlsoap.org/soap/"
                               L"envelope/' xmlns:x=\"http://www.opengis.net/xls\" "));
  NodePtr root = Root(*doc);
  // s and x match the document's soapenv and xls by namespace URI alone. The node found keeps the
  // document's own prefix in its name.
  NodePtr xls = Select(root.get(), L"s:Body/x:XLS");
  ASSERT_TRUE(xls);
  EXPECT_EQ(NameOf(xls.get()), L"xls:XLS");

  QXXmlNodeList* raw = nullptr;
  ASSERT_TRUE(xls->SelectNodes(L"x:Response/x:Item", raw));
  ListPtr items(raw);
  ASSERT_EQ(items->GetLength(), 2);
  QXXmlNode* item = nullptr;
  // GetItem counts from 0, so 1 is the second Item. Index 2 is past the end, fails and sets the
  // pointer to null.
  ASSERT_TRUE(items->GetItem(1, item));
  EXPECT_EQ(TextOf(NodePtr(item).get()), L"second");
  EXPECT_FALSE(items->GetItem(2, item));
  EXPECT_EQ(item, nullptr);

  // NextNode still starts at the first item after the GetItem calls, so GetItem does not move it.
  // At the end it keeps returning false.
  std::vector<std::wstring> walked;
  while (items->NextNode(item))
    walked.push_back(TextOf(NodePtr(item).get()));
  EXPECT_EQ(walked, (std::vector<std::wstring>{L"first", L"second"}));
  EXPECT_FALSE(items->NextNode(item));

  // The document's own prefixes mean nothing to XPath unless bound.
  EXPECT_FALSE(Select(root.get(), L"soapenv:Body"));
}

// Each SetProperty replaces the whole set of bindings, so binding b drops a. Empty text is
// accepted and leaves only prefix-free tests such as local-name() to reach namespaced elements.
TEST_F(XPathTest, LaterPropertyReplacesBindings) {
  DocPtr doc = Load(kSoap);
  NodePtr root = Root(*doc);
  ASSERT_TRUE(doc->SetProperty(L"SelectionNamespaces",
                               L"xmlns:a='http://schemas.xmlsoap.org/soap/envelope/' "));
  EXPECT_TRUE(Select(root.get(), L"a:Body"));
  ASSERT_TRUE(doc->SetProperty(L"SelectionNamespaces", L"xmlns:b='urn:other' "));
  EXPECT_FALSE(Select(root.get(), L"a:Body"));
  ASSERT_TRUE(doc->SetProperty(L"SelectionNamespaces", L""));
  EXPECT_TRUE(Select(root.get(), L"*[local-name()='Body']"));
}

// The default namespace puts every element in the wms URI. An unprefixed XPath name means no
// namespace and misses them, while a prefix bound to that URI matches.
TEST_F(XPathTest, DefaultNamespaceDocumentReadsThroughDeclaredPrefix) {
  DocPtr doc = Load("<WMS_Capabilities xmlns='http://www.opengis.net/wms' version='1.3.0'>"
                    "<Service><Name>WMS</Name></Service>"
                    "<Capability><Layer><Name>roads</Name></Layer></Capability>"
                    "</WMS_Capabilities>");
  ASSERT_TRUE(doc->SetProperty(L"SelectionNamespaces", L"xmlns:ns='http://www.opengis.net/wms' "));
  NodePtr root = Root(*doc);
  EXPECT_EQ(NameOf(root.get()), L"WMS_Capabilities");
  EXPECT_EQ(TextOf(Select(root.get(), L"ns:Service/ns:Name").get()), L"WMS");
  EXPECT_EQ(TextOf(Select(root.get(), L"ns:Capability/ns:Layer/ns:Name").get()), L"roads");
  EXPECT_FALSE(Select(root.get(), L"Service")); // no-namespace names do not match
}

TEST_F(XPathTest, SelectsAttributesAndRelativeToAttributes) {
  DocPtr doc = Load(kSoap);
  ASSERT_TRUE(doc->SetProperty(L"SelectionNamespaces", L"xmlns:x='http://www.opengis.net/xls'"));
  NodePtr root = Root(*doc);
  // Item[2] is the second Item within its parent. ".." from an attribute gives the element that
  // holds it.
  NodePtr n = Select(root.get(), L"//x:Item[2]/@n");
  ASSERT_TRUE(n);
  EXPECT_EQ(NameOf(n.get()), L"n");
  EXPECT_EQ(TextOf(n.get()), L"2");
  NodePtr owner = Select(n.get(), L"..");
  ASSERT_TRUE(owner);
  EXPECT_EQ(TextOf(owner.get()), L"second");
}

TEST_F(XPathTest, InvalidExpressionsAndNonNodeResultsFail) {
  DocPtr doc = Load(kSoap);
  NodePtr root = Root(*doc);
  // Refused are the empty text, an unclosed predicate, "///", an unbound prefix, and expressions
  // that yield a number or a string rather than nodes.
  for (const wchar_t* xpath : {L"", L"a[", L"///", L"undeclared:Body", L"count(*)", L"string(.)"}) {
    // The non-null 1 is never dereferenced. It shows that a failed call resets the output to null.
    QXXmlNode* node = reinterpret_cast<QXXmlNode*>(1);
    EXPECT_FALSE(root->SelectSingleNode(xpath, node)) << xpath;
    EXPECT_EQ(node, nullptr);
    QXXmlNodeList* list = reinterpret_cast<QXXmlNodeList*>(1);
    EXPECT_FALSE(root->SelectNodes(xpath, list)) << xpath;
    EXPECT_EQ(list, nullptr);
  }
  // A valid expression without matches: an empty list, no single node.
  QXXmlNodeList* list = nullptr;
  // A valid path with no match succeeds as an empty list, while the single-node form reports
  // nothing.
  ASSERT_TRUE(root->SelectNodes(L"nothing/here", list));
  EXPECT_EQ(ListPtr(list)->GetLength(), 0);
  EXPECT_FALSE(Select(root.get(), L"nothing"));
}

TEST_F(XPathTest, PropertiesOutsideTheKnownOnesAreRefused) {
  DocPtr doc = Load(kSoap);
  EXPECT_FALSE(doc->SetProperty(L"SelectionLanguage", L"XSLPattern"));
  EXPECT_FALSE(doc->SetProperty(L"NoSuchProperty", L"x"));
  // In order: an unquoted URI, an unclosed quote, a prefix starting with a digit, an empty URI, a
  // misspelled xmlns, and two declarations with no blank between them.
  const wchar_t* badTexts[] = {L"xmlns:a=urn:a", L"xmlns:a='urn:a",   L"xmlns:1a='urn:a'",
                               L"xmlns:a=''",    L"xmlnsx:a='urn:a'", L"xmlns:a='u'xmlns:b='v'"};
  for (const wchar_t* text : badTexts)
    EXPECT_FALSE(doc->SetProperty(L"SelectionNamespaces", text)) << text;
}

} // namespace
