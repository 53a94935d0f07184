/*
 * Tests for NameSpaceInfo. They check how prefix text becomes a prefix, a declaration name and a
 * generated flag, that the other factories and the copy give the same fields, and how names are
 * qualified and declarations set on an element.
 */
#include "xml/XmlTestSupport.h"

#include <quorvex/xml/NameSpaceInfo.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using Info = std::unique_ptr<NameSpaceInfo>;

struct ConstructionCase {
  const wchar_t* prefixText;
  const wchar_t* prefix;
  const wchar_t* declarationName;
  bool generated;
};

// Prefix text is split at its first colon. An xmlns: head is dropped from the prefix, so xmlns:
// alone leaves an empty prefix. Text without a colon gets xmlns: added for the declaration name,
// while "a:b:c" keeps its whole text there and yields the prefix b:c. Null or empty text gives the
// generated prefix ns.
const ConstructionCase kConstruction[] = {
    {L"xmlns:soapenv", L"soapenv", L"xmlns:soapenv", false},
    {nullptr, L"ns", L"xmlns:ns", true},
    {L"", L"ns", L"xmlns:ns", true},
    {L"xls", L"xls", L"xmlns:xls", false},
    {L"xmlns:", L"", L"xmlns:", false},
    {L"a:b:c", L"b:c", L"a:b:c", false},
};

TEST(NameSpaceInfo, BuildsPrefixAndDeclarationNameFromPrefixText) {
  for (const auto& c : kConstruction) {
    SCOPED_TRACE(testing::Message() << "prefix text " << (c.prefixText ? c.prefixText : L"(null)"));
    const Info info(NameSpaceInfo::Create(c.prefixText, L"urn:x"));
    ASSERT_TRUE(info);
    EXPECT_STREQ(info->GetURI(), L"urn:x");
    EXPECT_STREQ(info->GetPrefix(), c.prefix);
    EXPECT_STREQ(info->GetDeclarationName(), c.declarationName);
    EXPECT_EQ(info->IsPrefixGenerated(), c.generated);
  }
}

// The URI-only factory behaves like passing null prefix text, and the lite factory parses prefix
// text the same way.
TEST(NameSpaceInfo, UriOnlyAndLiteFactoriesMatchTheTwoArgumentOne) {
  const Info uriOnly(NameSpaceInfo::Create(L"urn:x"));
  ASSERT_TRUE(uriOnly);
  EXPECT_STREQ(uriOnly->GetPrefix(), L"ns");
  EXPECT_STREQ(uriOnly->GetDeclarationName(), L"xmlns:ns");
  EXPECT_TRUE(uriOnly->IsPrefixGenerated());

  const Info lite(NameSpaceInfoLite::Create(L"xmlns:soapenv", xmltest::kSoapURI));
  ASSERT_TRUE(lite);
  EXPECT_STREQ(lite->GetPrefix(), L"soapenv");
  EXPECT_STREQ(lite->GetURI(), xmltest::kSoapURI);
}

TEST(NameSpaceInfo, CopyKeepsAllFourFields) {
  // A URI outside the basic plane and a generated prefix, so the copy must carry the flag as well
  // as the strings.
  const Info source(NameSpaceInfo::Create(nullptr, L"urn:\U0001F600"));
  ASSERT_TRUE(source);
  const Info copy(NameSpaceInfo::Create(*source));
  ASSERT_TRUE(copy);
  EXPECT_NE(copy.get(), source.get());
  EXPECT_STREQ(copy->GetURI(), L"urn:\U0001F600");
  EXPECT_STREQ(copy->GetPrefix(), L"ns");
  EXPECT_STREQ(copy->GetDeclarationName(), L"xmlns:ns");
  EXPECT_TRUE(copy->IsPrefixGenerated());
}

struct QualifyCase {
  const wchar_t* prefixText;
  const wchar_t* name;
  const wchar_t* expected;
};

// Anything up to the first colon of the name is replaced by the prefix. An empty prefix yields the
// bare local name, with no colon.
const QualifyCase kQualify[] = {
    {L"p", L"b", L"p:b"},      {L"p", L"a:b", L"p:b"},  {L"p", L"a:b:c", L"p:b:c"},
    {L"xmlns:", L"a:b", L"b"}, {L"xmlns:", L"b", L"b"},
};

TEST(NameSpaceInfo, QualifyNameReplacesAnyPrefix) {
  for (const auto& c : kQualify) {
    const Info info(NameSpaceInfo::Create(c.prefixText, L"urn:x"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->QualifyName(c.name), c.expected) << c.prefixText << " " << c.name;
  }
}

TEST(NameSpaceInfo, DeclareOnSetsTheDeclaringAttribute) {
  xmltest::DocumentWithRoot doc;
  ASSERT_TRUE(doc.root);
  const Info info(NameSpaceInfo::Create(L"xmlns:soapenv", xmltest::kSoapURI));
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->DeclareOn(doc.root.get()));
  // Declaring adds exactly one attribute, named by the declaration name and holding the URI.
  const auto attributes = xmltest::AttributesOf(doc.root.get());
  ASSERT_EQ(attributes.size(), 1u);
  EXPECT_EQ(attributes[0].first, L"xmlns:soapenv");
  EXPECT_EQ(attributes[0].second, xmltest::kSoapURI);
  // A null element is refused with false.
  EXPECT_FALSE(info->DeclareOn(nullptr));
}

} // namespace
