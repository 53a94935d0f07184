/*
 * Unit tests for NameSpaceMap, a table of namespace prefixes keyed by URI. They cover adding and
 * replacing entries, renumbering prefixes that clash, ordered enumeration and lookup, and copying.
 * They also cover collecting declarations from XML nodes and emitting declarations as
 * selection-namespace text, archive bytes or element attributes. Entries are made with
 * NameSpaceInfo::Create and offered to the map, which owns those it accepts; the helpers release
 * their unique_ptr only after the map accepts. The last test builds elements through the map,
 * declares them once on the root, saves the file and reads it back with an XmlReader using the
 * same map.
 */
#include "xml/XmlTestSupport.h"

#include <quorvex/platform/Archive.h>
#include <quorvex/xml/NameSpaceMap.h>
#include <quorvex/xml/XmlReader.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using Info = std::unique_ptr<NameSpaceInfo>;
using Map = std::unique_ptr<NameSpaceMap>;
using Node = std::unique_ptr<QXXmlNode>;

// Offers a new entry to `map`; true when the map took it (otherwise the
// entry is deleted here, as the caller keeps a refused one).
bool AddNew(NameSpaceMap& map, const wchar_t* prefixText, const wchar_t* uri,
            bool replace = false) {
  Info entry(NameSpaceInfo::Create(prefixText, uri));
  if (!entry) return false;
  // replace selects AddOrReplace, which may displace the entry already held for the URI; plain Add
  // keeps what is held.
  const bool taken = replace ? map.AddOrReplace(entry.get()) : map.Add(entry.get());
  // Release happens only after acceptance, so ownership moves to the map exactly once.
  if (taken) entry.release();
  return taken;
}

// Returns the held prefix, or the marker "(none)" when no entry has the URI, so a missing entry
// can be compared as a string.
std::wstring PrefixFor(const NameSpaceMap& map, const wchar_t* uri) {
  NameSpaceInfo* entry = nullptr;
  return map.FindByURI(entry, uri) ? entry->GetPrefix() : L"(none)";
}

// Walks indices 0 to GetCount()-1 through GetAt, so the vector shows the map's own enumeration
// order, which the tests expect to be UTF-16 order of the URIs.
std::vector<std::wstring> UrisInOrder(const NameSpaceMap& map) {
  std::vector<std::wstring> uris;
  for (std::uint32_t i = 0; i < map.GetCount(); ++i) {
    NameSpaceInfo* entry = nullptr;
    if (map.GetAt(entry, i)) uris.push_back(entry->GetURI());
  }
  return uris;
}

class NameSpaceMapTest : public testing::Test {
protected:
  // Each test starts from its own empty map, destroyed with the fixture.
  Map map{NameSpaceMap::Create()};
};

TEST_F(NameSpaceMapTest, SecondEntryForAUriIsRefusedAndStaysTheCallers) {
  ASSERT_TRUE(AddNew(*map, L"a", L"urn:a"));
  Info second(NameSpaceInfo::Create(L"b", L"urn:a"));
  // The URI is already held, so Add refuses; the held prefix "a" is kept and the count stays 1.
  EXPECT_FALSE(map->Add(second.get()));
  EXPECT_EQ(map->GetCount(), 1u);
  EXPECT_EQ(PrefixFor(*map, L"urn:a"), L"a");
  // `second` is still ours and is freed here; the sanitizer build sees a
  // double free if the map kept it.
}

// One row: the prefix texts to add, each under its own URI urn:0, urn:1 and so on, and the prefix
// and declaration name each entry must end up with.
struct RenumberCase {
  const char* what;
  std::vector<const wchar_t*> prefixTexts; // one entry per URI, in order
  std::vector<const wchar_t*> prefixes;
  std::vector<const wchar_t*> declarationNames;
};

const RenumberCase kRenumber[] = {
    {"clashes on p append to the first name",
     {L"p", L"p", L"p"},
     {L"p", L"p1", L"p2"},
     {L"xmlns:p", L"xmlns:p1", L"xmlns:p2"}},
    {"generated prefixes",
     {nullptr, L"", nullptr},
     {L"ns", L"ns1", L"ns2"},
     {L"xmlns:ns", L"xmlns:ns1", L"xmlns:ns2"}},
    {"an explicit p1 pushes a later p past it",
     {L"p", L"p1", L"p"},
     {L"p", L"p1", L"p2"},
     {L"xmlns:p", L"xmlns:p1", L"xmlns:p2"}},
    {"a clash on p1 gives p11, not p2",
     {L"p1", L"p1"},
     {L"p1", L"p11"},
     {L"xmlns:p1", L"xmlns:p11"}},
    {"an empty prefix is renumbered from ns",
     {L"xmlns:", L"xmlns:"},
     {L"", L"ns1"},
     {L"xmlns:", L"xmlns:ns1"}},
    {"a full declaration text keeps its stem",
     {L"xmlns:soapenv", L"xmlns:soapenv"},
     {L"soapenv", L"soapenv1"},
     {L"xmlns:soapenv", L"xmlns:soapenv1"}},
};

TEST(NameSpaceMapAdd, RenumbersClashingPrefixes) {
  for (const auto& c : kRenumber) {
    SCOPED_TRACE(c.what);
    // A fresh map per row, so clashes come only from that row's entries.
    Map map(NameSpaceMap::Create());
    ASSERT_TRUE(map);
    std::vector<NameSpaceInfo*> added;
    for (std::size_t i = 0; i < c.prefixTexts.size(); ++i) {
      // Every URI is distinct, so each Add must succeed and only prefixes can clash.
      Info entry(NameSpaceInfo::Create(c.prefixTexts[i], (L"urn:" + std::to_wstring(i)).c_str()));
      ASSERT_TRUE(map->Add(entry.get()));
      // The raw pointers stay valid after release because the map now owns the entries and
      // outlives the checks below.
      added.push_back(entry.release());
    }
    // Checking through the pointers kept at add time shows that Add renumbers the offered entry
    // itself; for example, row one adds p three times and expects p, p1, p2.
    for (std::size_t i = 0; i < added.size(); ++i) {
      EXPECT_STREQ(added[i]->GetPrefix(), c.prefixes[i]) << i;
      EXPECT_STREQ(added[i]->GetDeclarationName(), c.declarationNames[i]) << i;
    }
  }
}

// Twelve entries all ask for p: the first keeps p and the rest count p1 to p11. So urn:10 gets
// p10, urn:11 gets p11, and p12 is never handed out.
TEST_F(NameSpaceMapTest, TwelveClashesCountOnWithoutConcatenating) {
  for (int i = 0; i < 12; ++i)
    ASSERT_TRUE(AddNew(*map, L"p", (L"urn:" + std::to_wstring(i)).c_str()));
  EXPECT_EQ(PrefixFor(*map, L"urn:11"), L"p11");
  EXPECT_EQ(PrefixFor(*map, L"urn:10"), L"p10");
  NameSpaceInfo* entry = nullptr;
  EXPECT_FALSE(map->FindByPrefix(entry, L"p12"));
}

// Added out of order. The expected list compares UTF-16 code units: "URN:z" comes first because
// 'U' is below 'u', and the emoji's surrogate pair sorts before U+E000.
TEST_F(NameSpaceMapTest, EnumeratesInUtf16UriOrderWhateverTheOrderOfAdding) {
  ASSERT_TRUE(AddNew(*map, L"e", L"urn:\uE000"));
  ASSERT_TRUE(AddNew(*map, L"b", L"urn:b"));
  ASSERT_TRUE(AddNew(*map, L"s", L"urn:\U0001F600"));
  ASSERT_TRUE(AddNew(*map, L"a", L"urn:a"));
  ASSERT_TRUE(AddNew(*map, L"u", L"URN:z"));
  // Built outside the macro: clang 14 mangles a \U escape in a macro argument
  // that spans lines.
  const std::vector<std::wstring> expected{L"URN:z", L"urn:a", L"urn:b", L"urn:\U0001F600",
                                           L"urn:\uE000"};
  EXPECT_EQ(UrisInOrder(*map), expected);

  NameSpaceInfo* entry = nullptr;
  NameSpaceInfoLite* lite = nullptr;
  // Index GetCount() is one past the end and 0xFFFFFFFF is the largest index; both must fail and
  // leave the out pointer null.
  EXPECT_FALSE(map->GetAt(entry, map->GetCount()));
  EXPECT_FALSE(map->GetAt(lite, 0xFFFFFFFFu));
  EXPECT_EQ(entry, nullptr);
  EXPECT_EQ(lite, nullptr);
  // Through the lite overload, index 1 is urn:a, since URN:z holds index 0.
  ASSERT_TRUE(map->GetAt(lite, 1));
  EXPECT_STREQ(lite->GetURI(), L"urn:a");
}

// Lookups compare whole strings, case included: URN:a, the shorter urn: and X all miss, and a null
// URI finds nothing.
TEST_F(NameSpaceMapTest, LookupsMatchExactly) {
  ASSERT_TRUE(AddNew(*map, L"x", L"urn:b"));
  ASSERT_TRUE(AddNew(*map, L"y", L"urn:a"));
  NameSpaceInfo* entry = nullptr;
  EXPECT_FALSE(map->FindByURI(entry, L"URN:a"));
  EXPECT_FALSE(map->FindByURI(entry, L"urn:"));
  EXPECT_FALSE(map->FindByPrefix(entry, L"X"));
  EXPECT_FALSE(map->FindByURI(entry, nullptr));
  ASSERT_TRUE(map->FindByPrefix(entry, L"x"));
  EXPECT_STREQ(entry->GetURI(), L"urn:b");
  NameSpaceInfoLite* lite = nullptr;
  ASSERT_TRUE(map->FindByURI(lite, L"urn:a"));
  EXPECT_STREQ(lite->GetPrefix(), L"y");
}

// The held entry is added with Add and the offered one with AddOrReplace on the same URI. taken is
// the expected result and prefixAfter the prefix held afterwards.
struct ReplaceCase {
  const wchar_t* held;    // prefix text of the held entry (null: generated)
  const wchar_t* offered; // prefix text of the offered one (null: generated)
  bool taken;
  const wchar_t* prefixAfter;
};

const ReplaceCase kReplace[] = {
    {L"a", nullptr, false, L"a"},   // a generated prefix never displaces an explicit one
    {nullptr, L"b", true, L"b"},    // an explicit one replaces a generated one
    {L"a", L"b", true, L"b"},       // a later explicit one replaces an earlier one
    {nullptr, nullptr, true, L"ns"} // generated over generated
};

TEST(NameSpaceMapAddOrReplace, FollowsTheRuleForExplicitAndGeneratedPrefixes) {
  for (const auto& c : kReplace) {
    Map map(NameSpaceMap::Create());
    ASSERT_TRUE(AddNew(*map, c.held, L"urn:x"));
    EXPECT_EQ(AddNew(*map, c.offered, L"urn:x", true), c.taken);
    // Whether the offer is taken or refused, the URI keeps one entry; a refused offer is freed
    // inside AddNew.
    EXPECT_EQ(map->GetCount(), 1u);
    EXPECT_EQ(PrefixFor(*map, L"urn:x"), c.prefixAfter);
  }
}

// AddOrReplace on a URI not yet held renumbers as Add does: urn:a holds the generated ns, so urn:b
// gets ns1.
TEST_F(NameSpaceMapTest, AddOrReplaceOfANewUriRenumbersLikeAdd) {
  ASSERT_TRUE(AddNew(*map, nullptr, L"urn:a"));
  ASSERT_TRUE(AddNew(*map, nullptr, L"urn:b", true));
  EXPECT_EQ(PrefixFor(*map, L"urn:b"), L"ns1");
}

// urn:b keeps p, urn:a clashes and becomes p1, and urn:c gets a generated prefix; the copies must
// keep these as they are rather than renumber again.
TEST_F(NameSpaceMapTest, CopiesAreDeepAndKeepEntriesAsTheyAre) {
  ASSERT_TRUE(AddNew(*map, L"p", L"urn:b"));
  ASSERT_TRUE(AddNew(*map, L"p", L"urn:a"));
  ASSERT_TRUE(AddNew(*map, nullptr, L"urn:c"));
  const Map copy(NameSpaceMap::Create(*map));
  // The cast picks the Create overload taking the lite base, so both copy paths are checked.
  const Map fromLite(NameSpaceMap::Create(static_cast<const NameSpaceMapLite&>(*map)));
  for (const NameSpaceMap* m : {copy.get(), fromLite.get()}) {
    ASSERT_TRUE(m);
    EXPECT_EQ(UrisInOrder(*m), UrisInOrder(*map));
    EXPECT_EQ(PrefixFor(*m, L"urn:a"), L"p1");
    NameSpaceInfo* original = nullptr;
    NameSpaceInfo* copied = nullptr;
    ASSERT_TRUE(map->FindByURI(original, L"urn:c"));
    ASSERT_TRUE(m->FindByURI(copied, L"urn:c"));
    // Distinct pointers show each copy holds its own entry objects, and the generated flag carries
    // over.
    EXPECT_NE(original, copied);
    EXPECT_TRUE(copied->IsPrefixGenerated());
  }
  map.reset(); // the copies own their entries
  EXPECT_EQ(PrefixFor(*copy, L"urn:b"), L"p");
}

TEST_F(NameSpaceMapTest, AddFromNodeCollectsDeclarationsOnly) {
  const auto doc = xmltest::LoadData("soap_envelope.xml");
  ASSERT_TRUE(doc);
  QXXmlNode* raw = nullptr;
  ASSERT_TRUE(doc->GetDocumentElement(raw));
  const Node root(raw);
  // The XLS element: a default declaration beside version and lang.
  ASSERT_TRUE(doc->SetProperty(L"SelectionNamespaces",
                               L"xmlns:s='http://schemas.xmlsoap.org/soap/envelope/' "
                               L"xmlns:x='http://www.opengis.net/xls' "));
  ASSERT_TRUE(root->SelectSingleNode(L"s:Body/x:XLS", raw));
  const Node xls(raw);

  ASSERT_TRUE(AddNew(*map, nullptr, L"urn:other")); // holds "ns" already
  map->AddFromNode(root.get());
  map->AddFromNode(xls.get());
  // Four entries: urn:other, the soap and xsi declarations on the root, and the XLS default
  // declaration. The XLS entry is generated and becomes ns1 because ns is taken.
  EXPECT_EQ(map->GetCount(), 4u);
  EXPECT_EQ(PrefixFor(*map, xmltest::kSoapURI), L"soapenv");
  EXPECT_EQ(PrefixFor(*map, xmltest::kXsiURI), L"xsi");
  EXPECT_EQ(PrefixFor(*map, xmltest::kXlsURI), L"ns1");
  NameSpaceInfo* entry = nullptr;
  ASSERT_TRUE(map->FindByURI(entry, xmltest::kXlsURI));
  EXPECT_TRUE(entry->IsPrefixGenerated());
  // version is an ordinary attribute and yields no prefix.
  EXPECT_FALSE(map->FindByPrefix(entry, L"version"));

  // A null node adds nothing.
  map->AddFromNode(nullptr);
  EXPECT_EQ(map->GetCount(), 4u);
}

TEST_F(NameSpaceMapTest, AddFromNodeOfDefaultAndPrefixedDeclarations) {
  xmltest::DocumentWithRoot doc;
  ASSERT_TRUE(doc.root);
  ASSERT_TRUE(doc.root->SetAttribute(L"xmlns", L"urn:default"));
  ASSERT_TRUE(doc.root->SetAttribute(L"xmlns:a", L"urn:a"));
  ASSERT_TRUE(doc.root->SetAttribute(L"version", L"1.0"));
  map->AddFromNode(doc.root.get());
  EXPECT_EQ(map->GetCount(), 2u);
  // The default declaration has no prefix, so its entry gets the generated ns; version is skipped,
  // which leaves two entries.
  EXPECT_EQ(PrefixFor(*map, L"urn:default"), L"ns");
  EXPECT_EQ(PrefixFor(*map, L"urn:a"), L"a");
}

TEST_F(NameSpaceMapTest, SelectionNamespacesText) {
  EXPECT_EQ(map->GetSelectionNamespaces(), L"");
  ASSERT_TRUE(AddNew(*map, L"b", L"urn:b"));
  EXPECT_EQ(map->GetSelectionNamespaces(), L"xmlns:b='urn:b' ");
  ASSERT_TRUE(AddNew(*map, nullptr, L"urn:a"));
  // Only declaration names that contain "xmlns" take part.
  ASSERT_TRUE(AddNew(*map, L"q:r", L"urn:c"));
  EXPECT_EQ(map->GetSelectionNamespaces(), L"xmlns:ns='urn:a' xmlns:b='urn:b' ");
  ASSERT_TRUE(AddNew(*map, L"q", L"urn:it's"));
  EXPECT_EQ(map->GetSelectionNamespaces(),
            L"xmlns:ns='urn:a' xmlns:b='urn:b' xmlns:q=\"urn:it's\" ");
}

TEST_F(NameSpaceMapTest, AddFromNodeSkipsAnUndeclaredDefault) {
  const auto doc = xmltest::LoadData("undeclared_default.xml");
  ASSERT_TRUE(doc);
  ASSERT_TRUE(doc->SetProperty(L"SelectionNamespaces", L"xmlns:d='urn:d' "));
  QXXmlNode* raw = nullptr;
  ASSERT_TRUE(doc->GetDocumentElement(raw));
  const Node root(raw);
  ASSERT_TRUE(root->SelectSingleNode(L"plain", raw));
  const Node plain(raw);
  // Per the test's name, plain undeclares the default namespace, and the map gains no entry from
  // it.
  map->AddFromNode(plain.get());
  EXPECT_EQ(map->GetCount(), 0u);
}

TEST_F(NameSpaceMapTest, WriteDeclarationsOfAnEmptyMapEndsTheTag) {
  CArchive archive;
  // With no entries, the only output is the end of the start tag. A null archive is accepted and
  // reports success.
  EXPECT_TRUE(map->WriteDeclarations(&archive));
  EXPECT_EQ(archive.Bytes(), ">\n");
  EXPECT_TRUE(map->WriteDeclarations(nullptr));
}

TEST_F(NameSpaceMapTest, WriteDeclarationsWritesUtf8InUriOrder) {
  ASSERT_TRUE(AddNew(*map, L"xls", xmltest::kXlsURI));
  ASSERT_TRUE(AddNew(*map, L"soapenv", xmltest::kSoapURI));
  CArchive archive;
  EXPECT_TRUE(map->WriteDeclarations(&archive));
  // Declarations come out in URI order ("schemas" before "www"), one per line, and the last is
  // followed by '>'.
  EXPECT_EQ(archive.Bytes(), "xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\"\n"
                             "xmlns:xls=\"http://www.opengis.net/xls\">\n");

  Map other(NameSpaceMap::Create());
  ASSERT_TRUE(AddNew(*other, L"g", L"urn:gr\u00FC\u00DFe:\U0001F600"));
  ASSERT_TRUE(AddNew(*other, L"q", L"urn:a\"b&c<d"));
  CArchive utf8;
  EXPECT_TRUE(other->WriteDeclarations(&utf8));
  // urn:a"... sorts before urn:gr..., so q comes first. Quote, ampersand and less-than are written
  // as entities, and the non-ASCII characters as the UTF-8 bytes of the same characters.
  EXPECT_EQ(utf8.Bytes(), "xmlns:q=\"urn:a&quot;b&amp;c&lt;d\"\n"
                          "xmlns:g=\"urn:gr\xC3\xBC\xC3\x9F"
                          "e:\xF0\x9F\x98\x80\">\n");
}

TEST_F(NameSpaceMapTest, WriteDeclarationsIntoAFileAndAFullDevice) {
  ASSERT_TRUE(AddNew(*map, L"a", L"urn:a"));
  // tmpfile gives an anonymous file that is removed when the deleter calls fclose.
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), &std::fclose);
  ASSERT_TRUE(file);
  {
    CArchive archive(file.get());
    EXPECT_TRUE(map->WriteDeclarations(&archive));
  }
  std::rewind(file.get());
  char bytes[64] = {};
  const std::size_t read = std::fread(bytes, 1, sizeof bytes, file.get());
  EXPECT_EQ(std::string(bytes, read), "xmlns:a=\"urn:a\">\n");

  // A sink that cannot take the bytes gives false rather than an exception.
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> full(std::fopen("/dev/full", "wb"),
                                                             &std::fclose);
  // /dev/full can be opened but rejects every write; systems without it skip the rest of the test.
  if (!full) GTEST_SKIP() << "no /dev/full";
  // Unbuffered, so the write fails inside WriteDeclarations rather than at a later flush.
  std::setvbuf(full.get(), nullptr, _IONBF, 0);
  CArchive failing(full.get());
  EXPECT_FALSE(map->WriteDeclarations(&failing));
}

TEST_F(NameSpaceMapTest, DeclareOnDeclaresEveryEntryInUriOrder) {
  xmltest::DocumentWithRoot doc;
  ASSERT_TRUE(doc.root);
  // An empty map declares nothing and still reports success.
  EXPECT_TRUE(map->DeclareOn(doc.root.get()));
  EXPECT_TRUE(xmltest::AttributesOf(doc.root.get()).empty());

  ASSERT_TRUE(AddNew(*map, L"b", L"urn:b"));
  ASSERT_TRUE(AddNew(*map, L"a", L"urn:a"));
  EXPECT_TRUE(map->DeclareOn(doc.root.get()));
  const auto attributes = xmltest::AttributesOf(doc.root.get());
  ASSERT_EQ(attributes.size(), 2u);
  // Attributes follow URI order, not the order of adding (b was added before a).
  EXPECT_EQ(attributes[0], (std::pair<std::wstring, std::wstring>{L"xmlns:a", L"urn:a"}));
  EXPECT_EQ(attributes[1], (std::pair<std::wstring, std::wstring>{L"xmlns:b", L"urn:b"}));
  // A null element fails.
  EXPECT_FALSE(map->DeclareOn(nullptr));
}

TEST_F(NameSpaceMapTest, DeclareOnStopsAtTheFirstRefusedDeclaration) {
  xmltest::DocumentWithRoot doc;
  ASSERT_TRUE(doc.root);
  ASSERT_TRUE(AddNew(*map, L"a", L"urn:a"));
  ASSERT_TRUE(AddNew(*map, L"not a name:b", L"urn:b")); // declaration name no element takes
  ASSERT_TRUE(AddNew(*map, L"c", L"urn:c"));
  EXPECT_FALSE(map->DeclareOn(doc.root.get()));
  const auto attributes = xmltest::AttributesOf(doc.root.get());
  ASSERT_EQ(attributes.size(), 1u); // urn:a stays declared, urn:c is never reached
  EXPECT_EQ(attributes[0], (std::pair<std::wstring, std::wstring>{L"xmlns:a", L"urn:a"}));
}

TEST_F(NameSpaceMapTest, QualifyNameUsesTheEntryForTheUri) {
  ASSERT_TRUE(AddNew(*map, L"xls", xmltest::kXlsURI));
  EXPECT_EQ(map->QualifyName(L"Request", xmltest::kXlsURI), L"xls:Request");
  // A prefix already in the name is swapped for the one held for the URI; with an unknown or null
  // URI the name is returned as given.
  EXPECT_EQ(map->QualifyName(L"old:Request", xmltest::kXlsURI), L"xls:Request");
  EXPECT_EQ(map->QualifyName(L"old:Request", L"urn:unknown"), L"old:Request");
  EXPECT_EQ(map->QualifyName(L"Request", nullptr), L"Request");
}

struct CreateCase {
  const char* what;
  const wchar_t* prefix;
  const wchar_t* elementName;
  bool generated;
};

const CreateCase kCreate[] = {
    {"explicit prefix", L"soapenv", L"soapenv:Envelope", false},
    {"null prefix asks for ns", nullptr, L"ns:Envelope", false},
    {"empty prefix generates ns", L"", L"ns:Envelope", true},
};

// Each row creates Envelope in the soap namespace on an empty map. The map gains an entry, and the
// element name uses that entry's prefix. A null prefix yields ns not flagged as generated, while
// an empty prefix yields ns flagged as generated.
TEST(NameSpaceMapCreateElement, AddsAnEntryForANewUri) {
  for (const auto& c : kCreate) {
    SCOPED_TRACE(c.what);
    xmltest::DocumentWithRoot doc;
    Map map(NameSpaceMap::Create());
    const Node element(
        map->CreateElement(doc.document.get(), L"Envelope", xmltest::kSoapURI, c.prefix));
    ASSERT_TRUE(element);
    EXPECT_EQ(xmltest::NameOf(element.get()), c.elementName);
    NameSpaceInfo* entry = nullptr;
    ASSERT_TRUE(map->FindByURI(entry, xmltest::kSoapURI));
    EXPECT_EQ(entry->IsPrefixGenerated(), c.generated);
    EXPECT_TRUE(xmltest::AttributesOf(element.get()).empty()); // nothing declared
  }
}

TEST_F(NameSpaceMapTest, CreateElementUsesTheHeldPrefixOrRenumbers) {
  xmltest::DocumentWithRoot doc;
  ASSERT_TRUE(AddNew(*map, L"xls", xmltest::kXlsURI));
  // The map already holds xls for this URI, so the requested "other" is ignored.
  const Node held(map->CreateElement(doc.document.get(), L"XLS", xmltest::kXlsURI, L"other"));
  ASSERT_TRUE(held);
  EXPECT_EQ(xmltest::NameOf(held.get()), L"xls:XLS");

  // A new URI asking for the taken xls gets xls1 and a second entry.
  const Node clash(map->CreateElement(doc.document.get(), L"Item", L"urn:clash", L"xls"));
  ASSERT_TRUE(clash);
  EXPECT_EQ(xmltest::NameOf(clash.get()), L"xls1:Item");
  EXPECT_EQ(map->GetCount(), 2u);
  // Without a document no element is made.
  EXPECT_EQ(map->CreateElement(nullptr, L"Item", L"urn:clash", L"xls"), nullptr);
}

TEST_F(NameSpaceMapTest, QualifyAttributeNameDeclaresANewNamespaceOnce) {
  xmltest::DocumentWithRoot doc;
  ASSERT_TRUE(doc.root);
  // The first use of the xsi URI adds an entry and writes xmlns:xsi on the element passed in.
  EXPECT_EQ(map->QualifyAttributeName(doc.root.get(), L"type", xmltest::kXsiURI, L"xsi"),
            L"xsi:type");
  auto attributes = xmltest::AttributesOf(doc.root.get());
  ASSERT_EQ(attributes.size(), 1u);
  EXPECT_EQ(attributes[0].first, L"xmlns:xsi");
  EXPECT_EQ(attributes[0].second, xmltest::kXsiURI);

  const Node child(map->CreateElement(doc.document.get(), L"Item", L"urn:a", L"a"));
  ASSERT_TRUE(child);
  // The URI is now held, so the held xsi wins over "other", and child gets no declaration.
  EXPECT_EQ(map->QualifyAttributeName(child.get(), L"nil", xmltest::kXsiURI, L"other"), L"xsi:nil");
  EXPECT_TRUE(xmltest::AttributesOf(child.get()).empty());
}

TEST_F(NameSpaceMapTest, QualifyAttributeNameDeclaresTheRenumberedPrefix) {
  xmltest::DocumentWithRoot doc;
  ASSERT_TRUE(doc.root);
  ASSERT_TRUE(AddNew(*map, L"xsi", L"urn:other"));
  // xsi already belongs to urn:other, so the new URI gets xsi1, and the renumbered prefix is what
  // gets declared.
  EXPECT_EQ(map->QualifyAttributeName(doc.root.get(), L"type", xmltest::kXsiURI, L"xsi"),
            L"xsi1:type");
  const auto attributes = xmltest::AttributesOf(doc.root.get());
  ASSERT_EQ(attributes.size(), 1u);
  EXPECT_EQ(attributes[0].first, L"xmlns:xsi1");
  EXPECT_EQ(attributes[0].second, xmltest::kXsiURI);
  EXPECT_TRUE(doc.root->SetAttribute(L"xsi1:type", L"Point")); // the name resolves there
}

// What a builder does: elements made through the map, the map declared once on
// the root, a file written and read back through the same map.
TEST(NameSpaceMapDocument, BuiltElementsSaveAndReadBack) {
  // Scratch file under the test binary directory; SaveFile and LoadFile take the wide form of the
  // path.
  const std::filesystem::path folder = std::filesystem::path(QX_TEST_BINARY_DIR) / "xml-scratch";
  std::filesystem::create_directories(folder);
  const std::filesystem::path path = folder / "built-envelope.xml";
  const std::wstring widePath = Tovek::StringToWString(path.string().c_str());

  Map map(NameSpaceMap::Create());
  ASSERT_TRUE(map);
  {
    const std::unique_ptr<QXXmlDocument> doc(QXXmlDocument::Create());
    ASSERT_TRUE(doc);
    const Node envelope(map->CreateElement(doc.get(), L"Envelope", xmltest::kSoapURI, L"soapenv"));
    ASSERT_TRUE(envelope);
    ASSERT_TRUE(doc->AppendChild(envelope.get()));
    // Body passes no prefix and reuses soapenv. Request's new URI gets ns, and Item's empty prefix
    // finds ns taken and gets ns1.
    const Node body(map->CreateElement(doc.get(), L"Body", xmltest::kSoapURI, nullptr));
    const Node request(map->CreateElement(doc.get(), L"Request", xmltest::kXlsURI, nullptr));
    const Node item(map->CreateElement(doc.get(), L"Item", L"urn:items", L""));
    ASSERT_TRUE(body && request && item);
    EXPECT_EQ(xmltest::NameOf(body.get()), L"soapenv:Body");
    EXPECT_EQ(xmltest::NameOf(request.get()), L"ns:Request");
    EXPECT_EQ(xmltest::NameOf(item.get()), L"ns1:Item");
    ASSERT_TRUE(envelope->AppendChild(body.get()));
    ASSERT_TRUE(body->AppendChild(request.get()));
    ASSERT_TRUE(request->AppendChild(item.get()));
    // Adds the xsi entry to the map before DeclareOn runs, so the root later carries it too.
    const std::wstring type =
        map->QualifyAttributeName(item.get(), L"type", xmltest::kXsiURI, L"xsi");
    ASSERT_EQ(type, L"xsi:type");
    ASSERT_TRUE(item->SetAttribute(type.c_str(), L"Point"));
    // Runs after every element and the xsi entry exist, so all four map entries are declared on
    // the envelope.
    ASSERT_TRUE(map->DeclareOn(envelope.get()));
    ASSERT_TRUE(doc->SaveFile(widePath.c_str()));
  }

  const std::unique_ptr<QXXmlDocument> loaded(QXXmlDocument::Create());
  bool parseError = false;
  ASSERT_TRUE(loaded->LoadFile(widePath.c_str(), parseError, nullptr, false));
  ASSERT_FALSE(parseError);
  // The file is removed right after loading; the rest of the test works on the loaded copy.
  std::filesystem::remove(path);
  QXXmlNode* raw = nullptr;
  ASSERT_TRUE(loaded->GetDocumentElement(raw));
  const Node root(raw);
  EXPECT_EQ(xmltest::AttributesOf(root.get()), (std::vector<std::pair<std::wstring, std::wstring>>{
                                                   {L"xmlns:soapenv", xmltest::kSoapURI},
                                                   {L"xmlns:ns", xmltest::kXlsURI},
                                                   {L"xmlns:xsi", xmltest::kXsiURI},
                                                   {L"xmlns:ns1", L"urn:items"}}));

  // The reader shares the map, so it resolves the URIs through the same prefixes the saved file
  // declares.
  const std::unique_ptr<XmlReader> reader(XmlReader::Create(loaded.get(), map.get()));
  ASSERT_TRUE(reader);
  ASSERT_TRUE(reader->MoveToChild(L"Body", xmltest::kSoapURI, nullptr));
  ASSERT_TRUE(reader->MoveToChild(L"Request", xmltest::kXlsURI, nullptr));
  QXXmlNode* found = nullptr;
  ASSERT_TRUE(reader->MoveToChild(L"Item", L"urn:items", &found));
  // found is the element reached, still carrying its renumbered name.
  EXPECT_EQ(xmltest::NameOf(found), L"ns1:Item");
  std::wstring value;
  ASSERT_TRUE(reader->GetAttribute(L"type", xmltest::kXsiURI, value));
  EXPECT_EQ(value, L"Point");
}

} // namespace
