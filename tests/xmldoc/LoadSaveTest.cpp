// Loading and saving real files: the LoadFile flag, round trips, and the
// XML declaration.

#include "XmlTestSupport.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace xmltest;

namespace {

class LoadSaveTest : public XmlFileTest {};

TEST_F(LoadSaveTest, MissingFileIsNotRead) {
  DocPtr doc(QXXmlDocument::Create());
  // parseError starts true so the test sees LoadFile clear it. A file that cannot be read is a
  // failed load, not a parse error.
  bool parseError = true;
  EXPECT_FALSE(doc->LoadFile(WPath("absent.xml").c_str(), parseError, nullptr, false));
  EXPECT_FALSE(parseError);
}

TEST_F(LoadSaveTest, FolderIsNotRead) {
  DocPtr doc(QXXmlDocument::Create());
  bool parseError = true;
  EXPECT_FALSE(doc->LoadFile(dir_.wstring().c_str(), parseError, nullptr, false));
  EXPECT_FALSE(parseError);
}

TEST_F(LoadSaveTest, FailedReadKeepsTheDocument) {
  DocPtr doc = Load("<keep>me</keep>");
  bool parseError = true;
  // A failed read leaves the previous tree in place.
  EXPECT_FALSE(doc->LoadFile(WPath("absent.xml").c_str(), parseError, nullptr, false));
  EXPECT_EQ(TextOf(Root(*doc).get()), L"me");
}

TEST_F(LoadSaveTest, MalformedContentSetsTheFlagAndEmptiesTheDocument) {
  const char* cases[] = {
      "<a><b></a>", "", "plain text", "<a>&undeclared;</a>", "<a xmlns:p='urn:p'><q:b/></a>",
      "<a/><b/>"};
  for (const char* text : cases) {
    // Starting from a loaded <previous/> shows that the old root is removed, not just that none
    // was ever there.
    DocPtr doc = Load("<previous/>");
    WriteBytes(Path("bad.xml"), text);
    bool parseError = false;
    // The file was read, so LoadFile returns true. The malformed content is reported only through
    // parseError, and the document is left with no element.
    EXPECT_TRUE(doc->LoadFile(WPath("bad.xml").c_str(), parseError, nullptr, false)) << text;
    EXPECT_TRUE(parseError) << text;
    QXXmlNode* root = nullptr;
    EXPECT_FALSE(doc->GetDocumentElement(root)) << text;
    EXPECT_EQ(root, nullptr);
  }
}

// A document of `size` bytes whose last text is "end", so that a load that
// stops early fails or loses it.
std::string DocumentOfSize(std::size_t size) {
  const std::string head = "<r><f>";
  const std::string tail = "</f><last>end</last></r>";
  // size must be at least 30, the 6 bytes of head plus the 24 of tail. For example, 31 gives one x
  // between them.
  return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

TEST_F(LoadSaveTest, WholeFileLoadsWhateverItsSizeAgainstTheReads) {
  // Around libxml2's 4000-byte reads and the 4 KiB pages.
  for (const std::size_t size : {31u, 3999u, 4000u, 4001u, 4096u, 8000u, 12001u, 65536u}) {
    DocPtr doc = Load(DocumentOfSize(size));
    NodePtr last = Select(Root(*doc).get(), L"last");
    ASSERT_TRUE(last) << size;
    EXPECT_EQ(TextOf(last.get()), L"end") << size;
  }
}

TEST_F(LoadSaveTest, PipeDeliveringInPiecesLoadsWhole) {
  // A short read from a pipe is not its end.
  const std::filesystem::path fifo = Path("pipe.xml");
  // Mode 0600 makes a named pipe. The writer's open for writing blocks until LoadFile opens the
  // pipe for reading.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string text = DocumentOfSize(10000);
  std::thread writer([&] {
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    if (fd < 0) return;
    // 10000 bytes go out as six 1500-byte pieces and one of 1000, with a 5 ms pause after each.
    // The reader therefore meets short reads long before the end.
    for (std::size_t at = 0; at < text.size(); at += 1500) {
      const std::size_t piece = std::min<std::size_t>(1500, text.size() - at);
      if (::write(fd, text.data() + at, piece) != static_cast<ssize_t>(piece)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::close(fd);
  });
  DocPtr doc(QXXmlDocument::Create());
  bool parseError = true;
  const bool loaded = doc->LoadFile(fifo.wstring().c_str(), parseError, nullptr, false);
  // Joined before any assertion, because a fatal assertion would return while the thread is still
  // joinable, and std::thread's destructor would then call std::terminate.
  writer.join();
  ASSERT_TRUE(loaded);
  EXPECT_FALSE(parseError);
  NodePtr last = Select(Root(*doc).get(), L"last");
  ASSERT_TRUE(last);
  EXPECT_EQ(TextOf(last.get()), L"end");
}

TEST_F(LoadSaveTest, NonAsciiPathIsUsedAsUtf8) {
  // The file system sees the UTF-8 bytes of the wide path.
  WriteBytes(dir_ / "d\xc3\xa9j\xc3\xa0-\xe4\xb8\xad.xml", "<r>x</r>");
  const std::wstring folder = dir_.wstring() + L"/";
  DocPtr doc(QXXmlDocument::Create());
  bool parseError = true;
  ASSERT_TRUE(
      doc->LoadFile((folder + L"d\u00e9j\u00e0-\u4e2d.xml").c_str(), parseError, nullptr, false));
  EXPECT_FALSE(parseError);
  EXPECT_TRUE(doc->SaveFile((folder + L"\u00fcber.xml").c_str()));
  EXPECT_NE(ReadBytes(dir_ / "\xc3\xbc"
                             "ber.xml")
                .find("<r>x</r>"),
            std::string::npos);
}

TEST_F(LoadSaveTest, OtherEncodingsLoadAndSaveAsUtf8) {
  // The byte after caf is the e-acute of ISO-8859-1, as the check below expects. After the save it
  // must appear as its two UTF-8 bytes.
  WriteBytes(Path("latin.xml"), "<?xml version='1.0' encoding='ISO-8859-1'?><r>caf\xe9</r>");
  DocPtr doc(QXXmlDocument::Create());
  bool parseError = true;
  ASSERT_TRUE(doc->LoadFile(WPath("latin.xml").c_str(), parseError, nullptr, false));
  EXPECT_EQ(TextOf(Root(*doc).get()), L"caf\u00e9");
  std::string bytes;
  DocPtr again = SaveAndReload(*doc, bytes);
  EXPECT_NE(bytes.find("caf\xc3\xa9"), std::string::npos) << bytes;
  EXPECT_EQ(TextOf(Root(*again).get()), L"caf\u00e9");
}

TEST_F(LoadSaveTest, RoundTripKeepsNamesTextsAndAttributes) {
  // The round trip covers a comment and a processing instruction kept as written, text with
  // leading and trailing spaces, text that is only spaces, CDATA read back as plain text, and
  // mixed content.
  DocPtr doc = Load("<?xml version='1.0'?>\n"
                    "<!-- list -->\n"
                    "<list xmlns='urn:default' xmlns:x='urn:x' version='1.0'>\n"
                    "  <item x:id='1'>  spaced text  </item>\n"
                    "  <item x:id='2'><![CDATA[a < b & c]]></item>\n"
                    "  <mixed>one <b>two</b> three</mixed>\n"
                    "  <blank>   </blank>\n"
                    "  <?keep this?>\n"
                    "</list>");
  std::string bytes;
  DocPtr again = SaveAndReload(*doc, bytes);
  EXPECT_EQ(Count(bytes, "<?xml"), 1u) << bytes;
  EXPECT_NE(bytes.find("<!-- list -->"), std::string::npos);
  EXPECT_NE(bytes.find("<?keep this?>"), std::string::npos);
  // Running every check on the original and on the reloaded document shows any loss from the save
  // alone.
  for (QXXmlDocument* d : {doc.get(), again.get()}) {
    // The property is set on each document separately. The d prefix is needed because the items
    // are in the default namespace urn:default, which an unprefixed XPath name would not match.
    ASSERT_TRUE(d->SetProperty(L"SelectionNamespaces", L"xmlns:d='urn:default' xmlns:x='urn:x'"));
    NodePtr root = Root(*d);
    EXPECT_EQ(NameOf(root.get()), L"list");
    std::wstring value;
    EXPECT_TRUE(root->GetAttribute(L"version", value));
    EXPECT_EQ(value, L"1.0");
    NodePtr second = Select(root.get(), L"d:item[@x:id='2']");
    ASSERT_TRUE(second);
    EXPECT_EQ(TextOf(second.get()), L"a < b & c");
    EXPECT_EQ(TextOf(Select(root.get(), L"d:item[1]").get()), L"  spaced text  ");
    // The text of an element is the text of all its descendants joined in order, so b's "two" sits
    // between "one " and " three".
    EXPECT_EQ(TextOf(Select(root.get(), L"d:mixed").get()), L"one two three");
    EXPECT_EQ(TextOf(Select(root.get(), L"d:blank").get()), L"   ");
  }
}

TEST_F(LoadSaveTest, BuiltDocumentRoundTrips) {
  DocPtr doc(QXXmlDocument::Create());
  NodePtr root(doc->CreateRootElement(L"Servers", L" /"));
  ASSERT_TRUE(root);
  ASSERT_TRUE(root->SetAttribute(L"version", L"1.0"));
  NodePtr server(doc->CreateElement(L"Server"));
  NodePtr http(doc->CreateElement(L"HTTP"));
  // The & and < are escaped on save and must come back exactly as set.
  ASSERT_TRUE(http->SetText(L"http://example.test/a?b=1&c=<2>"));
  ASSERT_TRUE(server->AppendChild(http.get()));
  NodePtr timeout(doc->CreateElement(L"Connect"));
  // The number is saved as "25" with no decimal part, as checked below, and GetTextNumber reads it
  // back as a double.
  ASSERT_TRUE(timeout->SetTextNumber(25));
  ASSERT_TRUE(server->AppendChild(timeout.get()));
  ASSERT_TRUE(root->AppendChild(server.get()));

  std::string bytes;
  DocPtr again = SaveAndReload(*doc, bytes);
  EXPECT_NE(bytes.find("<Connect>25</Connect>"), std::string::npos) << bytes;
  NodePtr reloaded = Root(*again);
  EXPECT_EQ(TextOf(Select(reloaded.get(), L"Server/HTTP").get()),
            L"http://example.test/a?b=1&c=<2>");
  double number = 0;
  EXPECT_TRUE(Select(reloaded.get(), L"Server/Connect")->GetTextNumber(number));
  EXPECT_EQ(number, 25);
}

TEST_F(LoadSaveTest, XmlProcessingInstructionGivesExactlyOneDeclaration) {
  DocPtr doc(QXXmlDocument::Create());
  NodePtr declaration(doc->CreateProcessingInstruction(L"xml", L"version='1.0' encoding='utf-8'"));
  ASSERT_TRUE(declaration);
  EXPECT_TRUE(doc->AppendChild(declaration.get()));
  EXPECT_TRUE(doc->AppendChild(declaration.get())); // a second append changes nothing
  NodePtr envelope(doc->CreateElementNS(L"soapenv:Envelope", L"urn:soap"));
  ASSERT_TRUE(doc->AppendChild(envelope.get()));
  NodePtr other(doc->CreateProcessingInstruction(L"app", L"data here"));
  ASSERT_TRUE(doc->AppendChild(other.get()));

  std::string bytes;
  DocPtr again = SaveAndReload(*doc, bytes);
  EXPECT_EQ(Count(bytes, "<?xml "), 1u) << bytes;
  // rfind with position 0 tests that the output starts with the declaration. It must be written
  // with double quotes although it was created with single quotes.
  EXPECT_EQ(bytes.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>", 0), 0u) << bytes;
  EXPECT_EQ(Count(bytes, "<?app data here?>"), 1u) << bytes;
  EXPECT_EQ(NameOf(Root(*again).get()), L"soapenv:Envelope");
}

TEST_F(LoadSaveTest, DeclarationsThatCannotBeWrittenAreRefused) {
  DocPtr doc(QXXmlDocument::Create());
  // Refused in turn: an encoding other than utf-8, a declaration without a version, and data
  // containing ?>, which would end the instruction early.
  EXPECT_EQ(doc->CreateProcessingInstruction(L"xml", L"version='1.0' encoding='ISO-8859-1'"),
            nullptr);
  EXPECT_EQ(doc->CreateProcessingInstruction(L"xml", L"encoding='utf-8'"), nullptr);
  EXPECT_EQ(doc->CreateProcessingInstruction(L"app", L"ends ?> early"), nullptr);
  NodePtr declaration(doc->CreateProcessingInstruction(L"xml", L"version=\"1.0\""));
  ASSERT_TRUE(declaration);
  NodePtr root(doc->CreateRootElement(L"r", L" /"));
  EXPECT_FALSE(root->AppendChild(declaration.get())); // only the document takes it
}

TEST_F(LoadSaveTest, SaveToUnwritablePlaceFails) {
  DocPtr doc = Load("<r/>");
  // A folder that does not exist makes SaveFile return false.
  EXPECT_FALSE(doc->SaveFile(WPath("no/such/folder/out.xml").c_str()));
}

} // namespace
