// Hostile documents: external entities and DTDs are never read, entity
// expansion stays bounded.

#include "XmlTestSupport.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

using namespace xmltest;

namespace {

class SafetyTest : public XmlFileTest {
protected:
  void SetUp() override {
    XmlFileTest::SetUp();
    WriteBytes(Path("secret.txt"), "TOP-SECRET-CONTENT");
  }
  std::string SecretUrl() const { return "file://" + Path("secret.txt").string(); }

  // Loads `xml`; returns true with the document when it loaded, false when
  // it was refused as malformed.
  bool TryLoad(const std::string& xml, DocPtr& doc) {
    WriteBytes(Path("hostile.xml"), xml);
    doc.reset(QXXmlDocument::Create());
    bool parseError = false;
    EXPECT_TRUE(doc->LoadFile(WPath("hostile.xml").c_str(), parseError, nullptr, false));
    return !parseError;
  }

  // Neither the tree's texts nor a saved copy carry the secret.
  void ExpectNoSecret(QXXmlDocument& doc) {
    NodePtr root = Root(doc);
    ASSERT_TRUE(root);
    EXPECT_EQ(TextOf(root.get()).find(L"TOP-SECRET"), std::wstring::npos);
    QXXmlNodeList* all = nullptr;
    ASSERT_TRUE(root->SelectNodes(L"//node() | //@*", all));
    ListPtr list(all);
    QXXmlNode* node = nullptr;
    while (list->NextNode(node)) {
      NodePtr owned(node);
      EXPECT_EQ(TextOf(node).find(L"TOP-SECRET"), std::wstring::npos);
    }
    ASSERT_TRUE(doc.SaveFile(WPath("copy.xml").c_str()));
    EXPECT_EQ(ReadBytes(Path("copy.xml")).find("TOP-SECRET"), std::string::npos);
  }
};

TEST_F(SafetyTest, ExternalEntityToLocalFileIsNotRead) {
  DocPtr doc;
  const std::string xml =
      "<!DOCTYPE r [<!ENTITY xxe SYSTEM '" + SecretUrl() + "'>]>\n<r><a>&xxe;</a><b>after</b></r>";
  if (TryLoad(xml, doc)) {
    ExpectNoSecret(*doc);
    EXPECT_EQ(TextOf(Select(Root(*doc).get(), L"b").get()), L"after");
  }
}

TEST_F(SafetyTest, ExternalEntityByPlainPathIsNotRead) {
  DocPtr doc;
  const std::string xml =
      "<!DOCTYPE r [<!ENTITY xxe SYSTEM '" + Path("secret.txt").string() + "'>]><r>&xxe;</r>";
  if (TryLoad(xml, doc)) ExpectNoSecret(*doc);
}

TEST_F(SafetyTest, ParameterEntityToLocalFileIsNotRead) {
  WriteBytes(Path("evil.dtd"), "<!ENTITY leak 'TOP-SECRET-CONTENT'>");
  DocPtr doc;
  const std::string xml = "<!DOCTYPE r [<!ENTITY % ext SYSTEM 'file://" +
                          Path("evil.dtd").string() + "'> %ext;]><r>x</r>";
  if (TryLoad(xml, doc)) ExpectNoSecret(*doc);
}

TEST_F(SafetyTest, ExternalSubsetIsNotRead) {
  // The DTD would give the attribute a default value if it were read.
  WriteBytes(Path("outer.dtd"), "<!ATTLIST r leak CDATA 'TOP-SECRET-CONTENT'>");
  DocPtr doc;
  const std::string xml = "<!DOCTYPE r SYSTEM 'file://" + Path("outer.dtd").string() + "'><r>x</r>";
  ASSERT_TRUE(TryLoad(xml, doc));
  std::wstring value;
  EXPECT_FALSE(Root(*doc)->GetAttribute(L"leak", value));
  ExpectNoSecret(*doc);
}

TEST_F(SafetyTest, NetworkEntityIsNotFetched) {
  // Nothing listens on this loopback port; a fetch attempt would still not
  // bring content in, and loading must not hang or fail for it.
  DocPtr doc;
  const std::string xml =
      "<!DOCTYPE r [<!ENTITY net SYSTEM 'http://127.0.0.1:9/x'>]><r>&net;<b>ok</b></r>";
  if (TryLoad(xml, doc)) {
    EXPECT_EQ(TextOf(Select(Root(*doc).get(), L"b").get()), L"ok");
  }
}

TEST_F(SafetyTest, BillionLaughsIsBounded) {
  std::string xml = "<!DOCTYPE lolz [<!ENTITY lol0 'lollollollollollollollollollol'>";
  for (int i = 1; i <= 9; ++i)
    xml += "<!ENTITY lol" + std::to_string(i) + " '" + [&] {
      std::string refs;
      for (int k = 0; k < 10; ++k)
        refs += "&lol" + std::to_string(i - 1) + ";";
      return refs;
    }() + "'>";
  xml += "]><lolz>&lol9;</lolz>";
  DocPtr doc;
  if (TryLoad(xml, doc)) {
    // Loaded without expansion: the text is not a billion characters.
    EXPECT_LT(TextOf(Root(*doc).get()).size(), 100000u);
  }
}

TEST_F(SafetyTest, QuadraticBlowupIsRefused) {
  // Each reference stays small, but reading the text would expand them all:
  // 20 MB from a 2 MB file.
  const std::string value(2000, 'a');
  std::string body;
  for (int i = 0; i < 10000; ++i)
    body += "&big;";
  DocPtr doc;
  EXPECT_FALSE(TryLoad("<!DOCTYPE r [<!ENTITY big '" + value + "'>]><r>" + body + "</r>", doc));
}

TEST_F(SafetyTest, ModestInternalEntitiesAreRead) {
  DocPtr doc;
  ASSERT_TRUE(TryLoad("<!DOCTYPE r [<!ENTITY who 'world'><!ENTITY hi 'hello &who;'>]>"
                      "<r><a>&hi;!</a><b x='&who;'/></r>",
                      doc));
  NodePtr root = Root(*doc);
  EXPECT_EQ(TextOf(Select(root.get(), L"a").get()), L"hello world!");
  std::wstring value;
  EXPECT_TRUE(Select(root.get(), L"b")->GetAttribute(L"x", value));
  EXPECT_EQ(value, L"world");
  std::string bytes;
  DocPtr again = SaveAndReload(*doc, bytes);
  EXPECT_EQ(TextOf(Select(Root(*again).get(), L"a").get()), L"hello world!") << bytes;
}

// A document whose bytes do not convert from its declared encoding is
// refused without libxml2 writing to the host's stderr.
TEST_F(SafetyTest, UnconvertibleEncodingFailsQuietly) {
  std::fflush(stderr);
  const int savedStderr = ::dup(2);
  ASSERT_GE(savedStderr, 0);
  const std::string capturePath = Path("stderr.txt").string();
  const int capture = ::open(capturePath.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
  ASSERT_GE(capture, 0);
  ::dup2(capture, 2);
  ::close(capture);

  DocPtr doc;
  const bool loaded = TryLoad(std::string("<?xml version='1.0' encoding='Shift_JIS'?><r>") +
                                  std::string("\x81\x00\x81\x00", 4) + "</r>",
                              doc);
  std::fflush(stderr);
  ::dup2(savedStderr, 2);
  ::close(savedStderr);

  EXPECT_FALSE(loaded);
  EXPECT_EQ(ReadBytes(Path("stderr.txt")), "");
}

} // namespace
