// Request documents as the object lays them down: exact bytes, prefixes from
// the map, requests and headers in the order of the calls.

#include "XlsTestSupport.h"

#include <quorvex/xml/NameSpaceInfo.h>
#include <quorvex/xml/NameSpaceMap.h>

#include <gtest/gtest.h>

namespace {

using namespace xlstest;
using MapPtr = std::unique_ptr<NameSpaceMap>;

// The document is declared first, so it is destroyed after the node it owns, which C++ destroys in
// reverse order of declaration.
struct Built {
  DocumentPtr document;
  NodePtr xls;
};

// A document with the envelope laid down by `util`.
Built Envelope(OrvantaXmlUtil& util) {
  // The node is stored even if creation fails, when it stays null. The caller is expected to
  // assert on built.xls.
  Built built{DocumentPtr(QXXmlDocument::Create()), nullptr};
  QXXmlNode* xls = nullptr;
  EXPECT_TRUE(util.CreateRequestEnvelope(built.document.get(), &xls));
  built.xls.reset(xls);
  return built;
}

// Exact expected bytes. The four declarations sit on the envelope, the header precedes the body
// because it was added first, the request gets ID 1, and the positive maximum of 25 is written.
const char kGeocodeRequest[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "xmlns:xls=\"http://www.opengis.net/xls\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
    "  <soapenv:Body>\n"
    "    <xls:XLS version=\"1.1\">\n"
    "      <xls:_Header xsi:type=\"xls:RequestHeaderType\" clientName=\"ann\" "
    "clientPassword=\"s3cret\"/>\n"
    "      <xls:_Body xsi:type=\"xls:RequestType\" methodName=\"GeocodeRequest\" "
    "requestID=\"1\" version=\"Orvanta4.0\" maximumResponses=\"25\">\n"
    "        <xls:_RequestParameters xsi:type=\"xls:GeocodeRequestType\"/>\n"
    "      </xls:_Body>\n"
    "    </xls:XLS>\n"
    "  </soapenv:Body>\n"
    "</soapenv:Envelope>\n";

TEST(RequestEnvelope, DefaultPrefixesGiveTheExactDocument) {
  const UtilPtr util(OrvantaXmlUtil::Create());
  ASSERT_TRUE(util);
  Built built = Envelope(*util);
  ASSERT_TRUE(built.xls);
  EXPECT_EQ(NameOf(built.xls.get()), L"xls:XLS");
  ASSERT_TRUE(util->AddRequestHeader(built.document.get(), built.xls.get(), L"ann", L"s3cret"));
  QXXmlNode* parameters = nullptr;
  ASSERT_TRUE(util->AddRequest(built.document.get(), built.xls.get(), L"GeocodeRequest",
                               L"GeocodeRequestType", kXlsURI, 25, &parameters));
  // AddRequest hands the parameters node to the caller, who must delete it.
  const NodePtr owned(parameters);
  EXPECT_EQ(NameOf(parameters), L"xls:_RequestParameters");
  EXPECT_EQ(Saved(built.document.get()), kGeocodeRequest);
}

TEST(RequestEnvelope, CallersMapKeepsItsSoapPrefix) {
  // The caller's map binds the SOAP URI to S before the object is created.
  const MapPtr map(NameSpaceMap::Create());
  ASSERT_TRUE(map->Add(NameSpaceInfo::Create(L"S", kSoapURI)));
  const UtilPtr util(OrvantaXmlUtil::Create(map.get()));
  ASSERT_TRUE(util);
  // The object works on the caller's map itself. Creating it adds three entries to the caller's
  // one, for a count of 4, and no soapenv binding appears.
  EXPECT_EQ(util->GetNameSpaceMap(), map.get());
  EXPECT_EQ(map->GetCount(), 4u);
  Built built = Envelope(*util);
  ASSERT_TRUE(util->AddRequest(built.document.get(), built.xls.get(), L"RouteRequest",
                               L"DetermineRouteRequestType", kXlsURI, nullptr));
  const std::string saved = Saved(built.document.get());
  EXPECT_NE(saved.find("<S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                       "xmlns:xls=\"http://www.opengis.net/xls\""),
            std::string::npos)
      << saved;
  EXPECT_NE(saved.find("<S:Body>"), std::string::npos) << saved;
  // The default soapenv prefix must not appear anywhere in the document.
  EXPECT_EQ(saved.find("soapenv"), std::string::npos) << saved;
}

// A parameters type in a namespace the map lacks: a generated prefix,
// declared on the parameters element and kept in the map.
struct NewNamespaceCase {
  const char* name;
  // The case name becomes the test's name suffix.
  const wchar_t* takenPrefix; // a prefix the caller's map binds to another URI first
  const wchar_t* expected;
  // A narrow copy of the expected prefix, used to search the saved bytes.
  const char* expectedText;
};

class ParametersNamespace : public ::testing::TestWithParam<NewNamespaceCase> {};

TEST_P(ParametersNamespace, GetsAGeneratedPrefixThatStays) {
  const auto& c = GetParam();
  const MapPtr map(NameSpaceMap::Create());
  // Binding a prefix to another URI before the object is created forces the generator around it.
  if (c.takenPrefix) {
    ASSERT_TRUE(map->Add(NameSpaceInfo::Create(c.takenPrefix, L"urn:taken")));
  }
  const UtilPtr util(OrvantaXmlUtil::Create(map.get()));
  Built built = Envelope(*util);
  QXXmlNode* raw = nullptr;
  // urn:shapes is in no map yet, so AddRequest has to make a prefix for it.
  ASSERT_TRUE(util->AddRequest(built.document.get(), built.xls.get(), L"Shape", L"Point",
                               L"urn:shapes", 0, &raw));
  const NodePtr parameters(raw);
  const std::wstring prefix = c.expected;
  EXPECT_EQ(AttributeOf(parameters.get(), L"xsi:type"), prefix + L":Point");
  // The generated prefix is declared on the parameters element itself, since the envelope was
  // written before the prefix existed.
  EXPECT_EQ(AttributeOf(parameters.get(), (L"xmlns:" + prefix).c_str()), L"urn:shapes");
  NameSpaceInfo* entry = nullptr;
  // The new binding goes into the caller's map, where later documents find it.
  ASSERT_TRUE(map->FindByURI(entry, L"urn:shapes"));
  EXPECT_STREQ(entry->GetPrefix(), c.expected);

  // The next document declares it on its envelope.
  Built next = Envelope(*util);
  QXXmlNode* rootRaw = nullptr;
  ASSERT_TRUE(next.document->GetDocumentElement(rootRaw));
  const NodePtr root(rootRaw);
  EXPECT_EQ(AttributeOf(root.get(), (L"xmlns:" + prefix).c_str()), L"urn:shapes");
  // The saved bytes are those of the first document, whose type attribute used the generated
  // prefix.
  const std::string saved = Saved(built.document.get());
  EXPECT_NE(saved.find("xsi:type=\"" + std::string(c.expectedText) + ":Point\""), std::string::npos)
      << saved;
}

// With ns free, the prefix is ns. With ns taken, the generator moves on to ns1. Taking xls does
// not disturb the choice of ns.
INSTANTIATE_TEST_SUITE_P(Cases, ParametersNamespace,
                         ::testing::Values(NewNamespaceCase{"FreshMap", nullptr, L"ns", "ns"},
                                           NewNamespaceCase{"NsTaken", L"ns", L"ns1", "ns1"},
                                           NewNamespaceCase{"XlsTakenToo", L"xls", L"ns", "ns"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RequestEnvelope, MaximumResponsesOnlyWhenPositive) {
  const struct {
    int maximum;
    const wchar_t* written;
  } cases[] = {{25, L"25"}, {1, L"1"}, {0, L"(absent)"}, {-1, L"(absent)"}, {-30, L"(absent)"}};
  const UtilPtr util(OrvantaXmlUtil::Create());
  for (const auto& c : cases) {
    Built built = Envelope(*util);
    ASSERT_TRUE(util->AddRequest(built.document.get(), built.xls.get(), L"M", L"T", kXlsURI,
                                 c.maximum, nullptr));
    QXXmlNode* raw = nullptr;
    // With no header added, the first child element is the request body.
    ASSERT_TRUE(built.xls->SelectSingleNode(L"*[1]", raw));
    const NodePtr request(raw);
    EXPECT_EQ(AttributeOf(request.get(), L"maximumResponses"), c.written) << c.maximum;
  }
}

TEST(RequestEnvelope, ElementsFollowTheOrderOfTheCalls) {
  const UtilPtr util(OrvantaXmlUtil::Create());
  Built built = Envelope(*util);
  // Both requests carry ID 1, and children are appended in call order. The header added last
  // therefore comes after the two bodies.
  ASSERT_TRUE(
      util->AddRequest(built.document.get(), built.xls.get(), L"First", L"T", kXlsURI, nullptr));
  ASSERT_TRUE(util->AddRequest(built.document.get(), built.xls.get(), L"Second", L"T", kXlsURI, 5,
                               nullptr));
  // The overload that finds the XLS element itself.
  ASSERT_TRUE(util->AddRequestHeader(built.document.get(), L"ann", L"s3cret"));

  QXXmlNodeList* raw = nullptr;
  ASSERT_TRUE(built.xls->SelectNodes(L"*", raw));
  const std::unique_ptr<QXXmlNodeList> children(raw);
  const struct {
    const wchar_t* name;
    const wchar_t* method;
    const wchar_t* requestID;
  } expected[] = {{L"xls:_Body", L"First", L"1"},
                  {L"xls:_Body", L"Second", L"1"},
                  {L"xls:_Header", L"(absent)", L"(absent)"}};
  ASSERT_EQ(children->GetLength(), 3);
  for (int i = 0; i < 3; ++i) {
    QXXmlNode* childRaw = nullptr;
    ASSERT_TRUE(children->GetItem(i, childRaw));
    const NodePtr child(childRaw);
    EXPECT_EQ(NameOf(child.get()), expected[i].name) << i;
    EXPECT_EQ(AttributeOf(child.get(), L"methodName"), expected[i].method) << i;
    EXPECT_EQ(AttributeOf(child.get(), L"requestID"), expected[i].requestID) << i;
  }
}

TEST(RequestEnvelope, CredentialsAreReplacedInTheHeader) {
  const UtilPtr util(OrvantaXmlUtil::Create());
  Built built = Envelope(*util);
  ASSERT_TRUE(util->AddRequestHeader(built.document.get(), built.xls.get(), L"ann", L"old"));
  // The new password holds an ampersand and quotes, and it must read back unchanged as the
  // attribute value.
  ASSERT_TRUE(util->SetRequestHeaderCredentials(built.document.get(), L"bob", L"p&w \"new\""));
  QXXmlNode* raw = nullptr;
  ASSERT_TRUE(built.xls->SelectSingleNode(L"xls:_Header", raw));
  const NodePtr header(raw);
  EXPECT_EQ(AttributeOf(header.get(), L"clientName"), L"bob");
  EXPECT_EQ(AttributeOf(header.get(), L"clientPassword"), L"p&w \"new\"");
}

TEST(RequestEnvelope, MissingPiecesFailBeforeAnythingIsWritten) {
  const UtilPtr util(OrvantaXmlUtil::Create());
  QXXmlNode* out = nullptr;
  // A null document fails and writes a null node.
  EXPECT_FALSE(util->CreateRequestEnvelope(nullptr, &out));
  EXPECT_EQ(out, nullptr);

  Built built = Envelope(*util);
  // Each of the failing calls below must leave these bytes as they are.
  const std::string before = Saved(built.document.get());
  EXPECT_FALSE(util->AddRequestHeader(built.document.get(), nullptr, L"ann", L"x"));
  EXPECT_FALSE(util->AddRequest(built.document.get(), nullptr, L"M", L"T", kXlsURI, nullptr));
  EXPECT_FALSE(util->AddRequestHeader(nullptr, built.xls.get(), L"ann", L"x"));
  EXPECT_FALSE(util->AddRequest(nullptr, built.xls.get(), L"M", L"T", kXlsURI, nullptr));
  EXPECT_EQ(Saved(built.document.get()), before);
  // No header yet to put credentials into.
  EXPECT_FALSE(util->SetRequestHeaderCredentials(built.document.get(), L"ann", L"x"));

  // A document without an envelope has no XLS element for the header.
  const DocumentPtr empty(QXXmlDocument::Create());
  EXPECT_FALSE(util->AddRequestHeader(empty.get(), L"ann", L"x"));
  // None of these refusals adds a report to the error list.
  EXPECT_TRUE(Reports().empty());
}

} // namespace
