// The transport against a real map and feature server (MapServer's CGI on
// loopback): capabilities as documents, a map image, a service exception
// recognised by a host's response check, and features streamed to a file.

#include "MapServer.h"
#include "TransportTestSupport.h"

#include <quorvex/utility/Tovek.h>
#include <quorvex/xml/XmlReader.h>
#include <quorvex/xmldoc/QXXmlDocument.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qx::test {
namespace {

// The namespaces used to walk WMS capabilities, WFS 2.0 answers, GML 3.2 ids and the server's
// towns features.
const wchar_t* const kWms = L"http://www.opengis.net/wms";
const wchar_t* const kWfs = L"http://www.opengis.net/wfs/2.0";
const wchar_t* const kGml = L"http://www.opengis.net/gml/3.2";
const wchar_t* const kTowns = L"http://mapserver.gis.umn.edu/mapserver";
// WMS 1.3.0 with EPSG:4326 takes the BBOX latitude first: 40,-10,60,20 spans latitudes 40 to 60
// and longitudes -10 to 20.
const wchar_t* const kGetMap =
    L"?SERVICE=WMS&VERSION=1.3.0&REQUEST=GetMap&LAYERS=towns&STYLES=&CRS=EPSG:4326"
    L"&BBOX=40,-10,60,20&WIDTH=64&HEIGHT=64&FORMAT=image/png";

// A host's response check: an OGC exception report is a service exception,
// reported with the code and text of its first exception.
constexpr GUID kHostSource = {0x0a1b2c3d, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};

// Returns false for any document whose root is not ServiceExceptionReport, so the channel keeps
// that document; returning true refuses it after an error with code 42 has been set.
bool RecogniseServiceException(QXXmlDocument* document, bool& accessDenied) {
  QXXmlNode* rawRoot = nullptr;
  if (!document->GetDocumentElement(rawRoot)) return false;
  // The node returned through the out parameter is owned here and freed when the function returns.
  std::unique_ptr<QXXmlNode> root(rawRoot);
  std::wstring name;
  root->GetName(name);
  if (name != L"ServiceExceptionReport") return false;
  QXXmlNode* rawException = nullptr;
  std::wstring code, text;
  // Matching by local-name() finds the exception whatever its prefix or namespace; without one,
  // code and text stay empty and the report reads "Service exception : ".
  if (root->SelectSingleNode(L"*[local-name()='ServiceException']", rawException)) {
    std::unique_ptr<QXXmlNode> exception(rawException);
    exception->GetAttribute(L"code", code);
    exception->GetText(text);
  }
  // The exception is reported as a service error, never as access denied.
  accessDenied = false;
  // ^0 and ^1 take the code and the text; 42 is the code the tests expect to find in the report
  // list.
  Tovek::SetError(Tovek::ErrorLevelError, L"Service exception ^0: ^1", kHostSource, 42,
                  code.c_str(), text.c_str());
  return true;
}

// One map server serves the whole suite, started before the first test and stopped after the last;
// reports are cleared around each test so a test sees only its own.
class MapServerTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { maps = std::make_unique<TestMapServer>(); }
  static void TearDownTestSuite() { maps.reset(); }
  void SetUp() override { ClearReports(); }
  void TearDown() override { ClearReports(); }

  // Every query is appended to the single /ows endpoint.
  static WebCommunicatePtr Open() {
    return WebCommunicatePtr(WebCommunicate::Create(maps->WUrl("/ows").c_str(), nullptr, true));
  }

  // The texts of the reader's child elements `name` under the current one.
  static std::vector<std::wstring> ChildTexts(XmlReader& reader, const wchar_t* list,
                                              const wchar_t* name, const wchar_t* uri) {
    // Yields one text per `list` node under the current element, with an empty string where a node
    // has no `name` child, so the count always matches the nodes.
    std::vector<std::wstring> texts;
    QXXmlNodeList* rawNodes = nullptr;
    // No matching nodes gives an empty vector, which the caller's comparison then rejects.
    if (!reader.SelectNodes(list, uri, rawNodes)) return texts;
    std::unique_ptr<QXXmlNodeList> nodes(rawNodes);
    while (reader.MoveToNextNode(nodes.get(), nullptr)) {
      std::wstring text;
      if (reader.MoveToChild(name, uri, nullptr)) {
        reader.GetText(text);
        reader.MoveToParent();
      }
      texts.push_back(text);
      // Goes back up from the list node, so the next MoveToNextNode and the caller both start from
      // the original element.
      reader.MoveToParent();
    }
    return texts;
  }

  static inline std::unique_ptr<TestMapServer> maps;
  TempDir dir;
};

// WMS walks Capability/Layer and reads the names of the Layer elements inside it; WFS walks
// FeatureTypeList and reads FeatureType names; each must yield exactly one name.
TEST_F(MapServerTest, CapabilitiesAreDocumentsThatAReaderWalks) {
  struct Case {
    const wchar_t* query;
    const wchar_t* uri;
    std::vector<const wchar_t*> path; // elements down to the list's parent
    const wchar_t* list;
    const wchar_t* name;
    std::wstring expected;
  } cases[] = {
      {L"?SERVICE=WMS&VERSION=1.3.0&REQUEST=GetCapabilities",
       kWms,
       {L"Capability", L"Layer"},
       L"Layer",
       L"Name",
       L"towns"},
      {L"?SERVICE=WFS&VERSION=2.0.0&REQUEST=GetCapabilities",
       kWfs,
       {L"FeatureTypeList"},
       L"FeatureType",
       L"Name",
       L"ms:towns"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Tovek::WStringToString(c.query));
    auto channel = Open();
    ASSERT_TRUE(channel);
    QXXmlDocument* raw = nullptr;
    WebCommunicate::eRequestStatus status = WebCommunicate::RequestFailed;
    ASSERT_TRUE(channel->GetDocument(c.query, raw, nullptr, &status));
    std::unique_ptr<QXXmlDocument> capabilities(raw);
    EXPECT_EQ(status, WebCommunicate::RequestSucceeded);
    // A substring test, so a type such as "text/xml; charset=UTF-8" also passes.
    EXPECT_NE(std::wstring(channel->GetContentType()).find(L"text/xml"), std::wstring::npos);
    std::unique_ptr<XmlReader> reader(XmlReader::Create(capabilities.get(), c.uri));
    ASSERT_TRUE(reader);
    for (const wchar_t* step : c.path)
      ASSERT_TRUE(reader->MoveToChild(step, c.uri, nullptr)) << Tovek::WStringToString(step);
    EXPECT_EQ(ChildTexts(*reader, c.list, c.name, c.uri), std::vector<std::wstring>{c.expected});
    EXPECT_TRUE(Reports().empty());
  }
}

// The HTTP request succeeds, but a PNG is not a document: GetDocument returns false, hands back no
// document and reports code 8 naming the type that arrived.
TEST_F(MapServerTest, MapImageAskedAsDocumentNamesItsContentType) {
  ClearReports();
  auto channel = Open();
  QXXmlDocument* raw = nullptr;
  WebCommunicate::eRequestStatus status = WebCommunicate::RequestFailed;
  EXPECT_FALSE(channel->GetDocument(kGetMap, raw, nullptr, &status));
  EXPECT_EQ(raw, nullptr);
  EXPECT_EQ(status, WebCommunicate::RequestSucceeded);
  const auto reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].code, 8);
  EXPECT_EQ(reports[0].text,
            L"The server returned data in image/png format rather than the requested format.");
}

TEST_F(MapServerTest, MapImageAskedAsFileIsAPng) {
  auto channel = Open();
  const std::string file = dir.File("map.png");
  WebCommunicate::eRequestStatus status = WebCommunicate::RequestFailed;
  ASSERT_TRUE(channel->GetToFile(kGetMap, Widen(file).c_str(), nullptr, &status));
  EXPECT_EQ(status, WebCommunicate::RequestSucceeded);
  EXPECT_STREQ(channel->GetContentType(), L"image/png");
  const std::string png = ReadFile(file);
  ASSERT_GT(png.size(), 8u);
  // The first eight bytes must be the standard PNG signature.
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
}

// With the host's check installed, both exception answers are refused after a successful transfer,
// and the report is the host's code 42 rather than one from the library.
TEST_F(MapServerTest, ServiceExceptionBecomesTheHostsReport) {
  struct Case {
    const wchar_t* query;
    std::wstring report;
  } cases[] = {
      {L"?SERVICE=WMS&VERSION=1.3.0&REQUEST=GetMap&LAYERS=nowhere&STYLES=&CRS=EPSG:4326"
       L"&BBOX=40,-10,60,20&WIDTH=64&HEIGHT=64&FORMAT=image/png",
       L"Service exception LayerNotDefined: "},
      {L"?SERVICE=WMS&REQUEST=GetMap", L"Service exception : "},
  };
  // The first case names a layer that does not exist and gets a LayerNotDefined code; the second
  // omits the version and most parameters, and its exception has no code, giving "Service
  // exception : ".
  for (const auto& c : cases) {
    SCOPED_TRACE(Tovek::WStringToString(c.query));
    ClearReports();
    auto channel = Open();
    channel->SetResponseValidator(RecogniseServiceException);
    QXXmlDocument* raw = nullptr;
    WebCommunicate::eRequestStatus status = WebCommunicate::RequestFailed;
    EXPECT_FALSE(channel->GetDocument(c.query, raw, nullptr, &status));
    EXPECT_EQ(raw, nullptr);
    EXPECT_EQ(status, WebCommunicate::RequestSucceeded);
    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].code, 42);
    // rfind from position 0 is a prefix test: the report must begin with the expected text.
    EXPECT_EQ(reports[0].text.rfind(c.report, 0), 0u)
        << Tovek::WStringToString(reports[0].text.c_str());
    // The server's own exception text follows the code in the report.
    EXPECT_NE(reports[0].text.find(L"WMS server error"), std::wstring::npos);
  }
}

// The GetFeature answer is streamed to a file, loaded, and walked: three members, each holding a
// towns feature whose gml:id and name combine, as in "towns.1 Brussels".
TEST_F(MapServerTest, FeaturesStreamToAFile) {
  auto channel = Open();
  const std::string file = dir.File("towns.gml");
  WebCommunicate::eRequestStatus status = WebCommunicate::RequestFailed;
  ASSERT_TRUE(channel->GetToFile(L"?SERVICE=WFS&VERSION=2.0.0&REQUEST=GetFeature&TYPENAMES=towns",
                                 Widen(file).c_str(), nullptr, &status));
  EXPECT_EQ(status, WebCommunicate::RequestSucceeded);

  std::unique_ptr<QXXmlDocument> features(QXXmlDocument::Create());
  bool parseError = false;
  ASSERT_TRUE(features->LoadFile(Widen(file).c_str(), parseError, nullptr, false));
  ASSERT_FALSE(parseError);
  std::unique_ptr<XmlReader> reader(XmlReader::Create(features.get(), kWfs));
  ASSERT_TRUE(reader);
  double returned = 0;
  // numberReturned is an attribute of the root FeatureCollection, where the reader starts.
  EXPECT_TRUE(reader->GetAttributeTypedB(L"numberReturned", &returned));
  EXPECT_EQ(returned, 3);
  std::vector<std::wstring> names;
  QXXmlNodeList* rawMembers = nullptr;
  ASSERT_TRUE(reader->SelectNodes(L"member", kWfs, rawMembers));
  std::unique_ptr<QXXmlNodeList> members(rawMembers);
  while (reader->MoveToNextNode(members.get(), nullptr)) {
    // Each wfs:member must hold a towns element in the server's namespace.
    ASSERT_TRUE(reader->MoveToChild(L"towns", kTowns, nullptr));
    std::wstring id, name;
    reader->GetAttribute(L"id", kGml, id);
    if (reader->MoveToChild(L"name", kTowns, nullptr)) {
      reader->GetText(name);
      reader->MoveToParent();
    }
    names.push_back(id + L" " + name);
    // Two steps up, from towns to member and from member to the root, so the next MoveToNextNode
    // starts where the selection was made.
    reader->MoveToParent();
    reader->MoveToParent();
  }
  EXPECT_EQ(names,
            (std::vector<std::wstring>{L"towns.1 Brussels", L"towns.2 Paris", L"towns.3 Berlin"}));
}

} // namespace
} // namespace qx::test
