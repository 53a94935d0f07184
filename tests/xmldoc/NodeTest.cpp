// Node names, attributes as nodes, and editing the tree.

#include "XmlTestSupport.h"

#include <utility>
#include <vector>

using namespace xmltest;

namespace {

class NodeTest : public XmlFileTest {};

// Same output as the shared helper, but each failed call is reported as a test failure. Each
// attribute handle is released by NodePtr after its name and text are copied.
std::vector<std::pair<std::wstring, std::wstring>> AttributesOf(QXXmlNode* element) {
  std::vector<std::pair<std::wstring, std::wstring>> result;
  QXXmlNodeList* raw = nullptr;
  EXPECT_TRUE(element->GetAttributes(raw));
  ListPtr list(raw);
  for (int i = 0; i < list->GetLength(); ++i) {
    QXXmlNode* item = nullptr;
    EXPECT_TRUE(list->GetItem(i, item));
    NodePtr owned(item);
    result.emplace_back(NameOf(item), TextOf(item));
  }
  return result;
}

TEST_F(NodeTest, NamesCarryPrefixes) {
  DocPtr doc = Load("<a:root xmlns:a='urn:a' xmlns='urn:d' xmlns:b='urn:b'>"
                    "<plain b:attr='v' local='w'>text<!--note--><?pi data?></plain>"
                    "<b:inner/></a:root>");
  ASSERT_TRUE(
      doc->SetProperty(L"SelectionNamespaces", L"xmlns:A='urn:a' xmlns:B='urn:b' xmlns:D='urn:d'"));
  NodePtr root = Root(*doc);
  struct Case {
    const wchar_t* xpath;
    const wchar_t* name;
  } cases[] = {{L".", L"a:root"},
               {L"D:plain", L"plain"},
               {L"B:inner", L"b:inner"},
               {L"D:plain/@B:attr", L"b:attr"},
               {L"D:plain/@local", L"local"},
               {L"D:plain/text()", L"#text"},
               {L"D:plain/comment()", L"#comment"},
               {L"D:plain/processing-instruction()", L"pi"},
               {L"/", L"#document"}};
  for (const Case& c : cases) {
    NodePtr node = Select(root.get(), c.xpath);
    ASSERT_TRUE(node) << c.xpath;
    EXPECT_EQ(NameOf(node.get()), c.name) << c.xpath;
  }
}

TEST_F(NodeTest, AttributesListDeclarationsFirstInDocumentOrder) {
  DocPtr doc = Load("<r z='1' xmlns:p='urn:p' a='2' xmlns='urn:d' p:m='3' xmlns:q='urn:q'/>");
  NodePtr root = Root(*doc);
  // Declarations come first, in written order, whatever their position among the other attributes.
  // Then come the other attributes in written order: z, a, p:m.
  const std::vector<std::pair<std::wstring, std::wstring>> expected = {
      {L"xmlns:p", L"urn:p"}, {L"xmlns", L"urn:d"}, {L"xmlns:q", L"urn:q"},
      {L"z", L"1"},           {L"a", L"2"},         {L"p:m", L"3"}};
  EXPECT_EQ(AttributesOf(root.get()), expected);

  std::wstring value;
  EXPECT_TRUE(root->GetAttribute(L"xmlns:q", value));
  EXPECT_EQ(value, L"urn:q");
  EXPECT_TRUE(root->GetAttribute(L"p:m", value));
  EXPECT_EQ(value, L"3");
  EXPECT_FALSE(root->GetAttribute(L"m", value)); // qualified names only
  EXPECT_FALSE(root->GetAttribute(L"absent", value));
}

TEST_F(NodeTest, AttributeNodesKnowTheirElement) {
  DocPtr doc = Load("<r xmlns:p='urn:p'><e p:k='v'/></r>");
  NodePtr e = Select(Root(*doc).get(), L"e");
  QXXmlNodeList* raw = nullptr;
  ASSERT_TRUE(e->GetAttributes(raw));
  ListPtr list(raw);
  ASSERT_EQ(list->GetLength(), 1);
  QXXmlNode* attr = nullptr;
  // NextNode is used here in place of GetItem and returns the list's only item.
  ASSERT_TRUE(list->NextNode(attr));
  NodePtr owned(attr);
  QXXmlNode* parent = nullptr;
  ASSERT_TRUE(attr->GetParent(parent));
  EXPECT_EQ(NameOf(NodePtr(parent).get()), L"e");
  // Setting the attribute node's text changes the element's attribute. The & and < come back as
  // plain characters, not escapes.
  ASSERT_TRUE(attr->SetText(L"changed & <new>"));
  std::wstring value;
  EXPECT_TRUE(e->GetAttribute(L"p:k", value));
  EXPECT_EQ(value, L"changed & <new>");

  // A declaration as a node: its parent is the element that carries it.
  NodePtr root = Root(*doc);
  ASSERT_TRUE(root->GetAttributes(raw));
  ListPtr rootList(raw);
  QXXmlNode* declaration = nullptr;
  // Item 0 is the declaration because declarations are listed first.
  ASSERT_TRUE(rootList->GetItem(0, declaration));
  NodePtr ownedDeclaration(declaration);
  EXPECT_EQ(NameOf(declaration), L"xmlns:p");
  ASSERT_TRUE(declaration->GetParent(parent));
  EXPECT_EQ(NameOf(NodePtr(parent).get()), L"r");
}

TEST_F(NodeTest, ParentsLeadToTheDocumentNode) {
  DocPtr doc = Load("<r><c/></r>");
  NodePtr c = Select(Root(*doc).get(), L"c");
  QXXmlNode* parent = nullptr;
  ASSERT_TRUE(c->GetParent(parent));
  NodePtr r(parent);
  ASSERT_TRUE(r->GetParent(parent));
  NodePtr document(parent);
  EXPECT_EQ(NameOf(document.get()), L"#document");
  // The document node has no parent, so GetParent fails and sets the output to null.
  EXPECT_FALSE(document->GetParent(parent));
  EXPECT_EQ(parent, nullptr);
}

TEST_F(NodeTest, SettingXmlnsDeclaresNamespaces) {
  DocPtr doc(QXXmlDocument::Create());
  NodePtr root(doc->CreateRootElement(L"root", L" /"));
  ASSERT_TRUE(root->SetAttribute(L"xmlns:p", L"urn:p"));
  // p:flag can be set only after xmlns:p is on the element, because its prefix is resolved when it
  // is set.
  ASSERT_TRUE(root->SetAttribute(L"p:flag", L"yes"));    // resolves through the declaration
  // Setting the same declaration again changes nothing, and the count after the save still finds
  // it once.
  ASSERT_TRUE(root->SetAttribute(L"xmlns:p", L"urn:p")); // same again: nothing changes
  EXPECT_FALSE(root->SetAttribute(L"xmlns:q", L""));     // a prefix needs a namespace
  EXPECT_FALSE(root->SetAttribute(L"bad name", L"x"));
  EXPECT_FALSE(root->SetAttribute(L"v", L"\x1")); // not an XML character

  std::string bytes;
  DocPtr again = SaveAndReload(*doc, bytes);
  EXPECT_EQ(Count(bytes, "xmlns:p=\"urn:p\""), 1u) << bytes;
  ASSERT_TRUE(again->SetProperty(L"SelectionNamespaces", L"xmlns:x='urn:p'"));
  NodePtr flag = Select(Root(*again).get(), L"@x:flag");
  ASSERT_TRUE(flag);
  EXPECT_EQ(TextOf(flag.get()), L"yes");
  const std::vector<std::pair<std::wstring, std::wstring>> expected = {{L"xmlns:p", L"urn:p"},
                                                                       {L"p:flag", L"yes"}};
  // After the reload the declaration again comes before the attribute.
  EXPECT_EQ(AttributesOf(Root(*again).get()), expected);
}

TEST_F(NodeTest, RemoveAttributeKeepsDeclarationsInUse) {
  DocPtr doc = Load("<p:r xmlns:p='urn:p' xmlns:u='urn:unused' a='1'/>");
  NodePtr root = Root(*doc);
  EXPECT_TRUE(root->RemoveAttribute(L"a"));
  EXPECT_FALSE(root->RemoveAttribute(L"a"));
  EXPECT_TRUE(root->RemoveAttribute(L"xmlns:u"));
  // Refused because the element's own name uses p. The unused u declaration above could be
  // removed.
  EXPECT_FALSE(root->RemoveAttribute(L"xmlns:p")); // the element's own prefix
  const std::vector<std::pair<std::wstring, std::wstring>> expected = {{L"xmlns:p", L"urn:p"}};
  EXPECT_EQ(AttributesOf(root.get()), expected);
}

TEST_F(NodeTest, RemoveChildUnlinksAndTheNodeCanReturn) {
  DocPtr doc = Load("<r xmlns:p='urn:p'><p:a><p:b>x</p:b></p:a><c/></r>");
  NodePtr root = Root(*doc);
  // *[1] is the first element child whatever its namespace, here p:a.
  NodePtr a = Select(root.get(), L"*[1]");
  QXXmlNode* removed = nullptr;
  // removed receives a handle to the unlinked node, which has no parent afterwards.
  ASSERT_TRUE(root->RemoveChild(a.get(), &removed));
  NodePtr removedNode(removed);
  EXPECT_EQ(NameOf(removed), L"p:a");
  QXXmlNode* parent = nullptr;
  EXPECT_FALSE(removed->GetParent(parent));
  EXPECT_FALSE(root->RemoveChild(a.get(), nullptr)); // no longer a child

  // Text edits that free nodes elsewhere do not touch the removed subtree.
  ASSERT_TRUE(root->SetText(L"gone"));
  NodePtr holder(doc->CreateElement(L"holder"));
  ASSERT_TRUE(holder->AppendChild(removed));
  EXPECT_EQ(TextOf(holder.get()), L"x");
  // Clearing the text leaves root empty before holder goes in, so the saved root holds only
  // holder.
  ASSERT_TRUE(root->SetText(L""));
  ASSERT_TRUE(root->AppendChild(holder.get()));

  std::string bytes;
  DocPtr again = SaveAndReload(*doc, bytes);
  ASSERT_TRUE(again->SetProperty(L"SelectionNamespaces", L"xmlns:q='urn:p'"));
  EXPECT_EQ(TextOf(Select(Root(*again).get(), L"holder/q:a/q:b").get()), L"x") << bytes;
}

TEST_F(NodeTest, MovedNodesKeepTheirNamespaceWhenTheOldScopeIsGone) {
  DocPtr doc = Load("<r><x xmlns:p='urn:p'><p:a p:k='v'><p:b/></p:a></x></r>");
  NodePtr root = Root(*doc);
  NodePtr a = Select(root.get(), L"x/*");
  NodePtr holder(doc->CreateElement(L"holder"));
  ASSERT_TRUE(holder->AppendChild(a.get())); // out of the tree
  // a was declared only on x. After x is freed, a keeps its namespace, so the save must declare
  // urn:p again for q:a, @q:k and q:b to be found.
  ASSERT_TRUE(root->SetText(L""));           // frees x and its declaration
  ASSERT_TRUE(root->AppendChild(holder.get()));
  EXPECT_EQ(NameOf(a.get()), L"p:a");

  std::string bytes;
  DocPtr again = SaveAndReload(*doc, bytes);
  ASSERT_TRUE(again->SetProperty(L"SelectionNamespaces", L"xmlns:q='urn:p'"));
  EXPECT_TRUE(Select(Root(*again).get(), L"holder/q:a[@q:k='v']/q:b")) << bytes;
}

TEST_F(NodeTest, DocumentElementCanBeRemovedAndReplaced) {
  DocPtr doc = Load("<old/>");
  NodePtr root = Root(*doc);
  QXXmlNode* parent = nullptr;
  ASSERT_TRUE(root->GetParent(parent));
  NodePtr document(parent);
  // Removing the element from the document node leaves the document with no element. The next
  // append then makes fresh the new document element.
  ASSERT_TRUE(document->RemoveChild(root.get(), nullptr));
  QXXmlNode* none = nullptr;
  EXPECT_FALSE(doc->GetDocumentElement(none));
  NodePtr fresh(doc->CreateElement(L"fresh"));
  ASSERT_TRUE(document->AppendChild(fresh.get()));
  EXPECT_EQ(NameOf(Root(*doc).get()), L"fresh");
}

TEST_F(NodeTest, AppendChildMovesAndRefusesCycles) {
  DocPtr doc = Load("<r><a><b/></a><c/></r>");
  NodePtr root = Root(*doc);
  NodePtr a = Select(root.get(), L"a");
  NodePtr b = Select(root.get(), L"a/b");
  NodePtr c = Select(root.get(), L"c");
  // Refused: a under its own child, a under itself, and the root under one of its descendants.
  EXPECT_FALSE(b->AppendChild(a.get())); // under its own descendant
  EXPECT_FALSE(a->AppendChild(a.get()));
  EXPECT_FALSE(b->AppendChild(root.get()));
  // Appending moves b from a to c instead of copying it.
  ASSERT_TRUE(c->AppendChild(b.get()));
  EXPECT_TRUE(Select(root.get(), L"c/b"));
  EXPECT_FALSE(Select(root.get(), L"a/b"));

  // A second document element and text at the top level are refused.
  NodePtr extra(doc->CreateElement(L"extra"));
  // The document already has an element, so a second one is refused.
  EXPECT_FALSE(doc->AppendChild(extra.get()));
  NodePtr words = Select(root.get(), L"//text()");
  ASSERT_TRUE(root->SetText(L"words"));
  words = Select(root.get(), L"text()");
  // After SetText, root's only child is the text node "words", and the document node takes no text
  // child.
  EXPECT_FALSE(doc->AppendChild(words.get()));
}

TEST_F(NodeTest, NodesOfAnotherDocumentAreRefused) {
  DocPtr first = Load("<r/>");
  DocPtr second(QXXmlDocument::Create());
  NodePtr foreign(second->CreateElement(L"foreign"));
  // A node made by the second document is refused by the first document's root and by the first
  // document node itself.
  EXPECT_FALSE(Root(*first)->AppendChild(foreign.get()));
  EXPECT_FALSE(first->AppendChild(foreign.get()));
}

TEST_F(NodeTest, SetTextReplacesChildrenAndMergesNothing) {
  DocPtr doc = Load("<r><a>one</a><b>two</b></r>");
  NodePtr root = Root(*doc);
  NodePtr a = Select(root.get(), L"a/text()");
  NodePtr b = Select(root.get(), L"b/text()");
  NodePtr target = Select(root.get(), L"b");
  // Appending moves the text node "one" after "two" without merging them, so the element's text
  // joins both.
  ASSERT_TRUE(target->AppendChild(a.get())); // two adjacent text nodes
  EXPECT_EQ(TextOf(target.get()), L"twoone");
  EXPECT_EQ(TextOf(a.get()), L"one");    // still its own node
  EXPECT_FALSE(a->AppendChild(b.get())); // text takes no children
  // SetText replaces every child, elements a and b included. No element child is left, and the
  // characters are kept as plain text.
  ASSERT_TRUE(root->SetText(L"<&>"));
  EXPECT_EQ(TextOf(root.get()), L"<&>");
  EXPECT_FALSE(Select(root.get(), L"*"));
}

} // namespace
