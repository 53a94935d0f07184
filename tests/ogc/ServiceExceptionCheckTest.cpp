// The library's ready-made response check against the real exception answers
// of a map and feature server (MapServer's CGI on loopback): a layer or
// feature type that does not exist and a coordinate system it does not know,
// in WMS 1.1.1 and 1.3.0 and in WFS 1.1.0 and 2.0.0; and its capabilities,
// which pass.

#include "MapServer.h"
#include "OwnedHandles.h"
#include "TransportTestSupport.h"

#include <quorvex/flat/QXFlat.h>
#include <quorvex/transport/ServiceExceptionCheck.h>
#include <quorvex/utility/Tovek.h>
#include <quorvex/xmldoc/QXXmlDocument.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace qx::test {
namespace {

// Every report from the library's check begins with this line; after it come the exception lines,
// first the code, then the server's detail.
const std::wstring kReportStart =
    L"The server returned a service exception rather than the requested format.\n";

struct ExceptionAnswer {
  const char* name;
  const wchar_t* query;
  std::wstring firstLine; // of the exceptions' lines; what follows is the server's detail
};

class ServiceExceptionCheckTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { maps = std::make_unique<TestMapServer>(); }
  static void TearDownTestSuite() { maps.reset(); }
  void SetUp() override { ClearReports(); }
  void TearDown() override { ClearReports(); }

  // Installs the library's QXServiceExceptionCheck; a channel that could not be created is
  // returned null and unchanged.
  static WebCommunicatePtr OpenChecked() {
    WebCommunicatePtr channel(WebCommunicate::Create(maps->WUrl("/ows").c_str(), nullptr, true));
    if (channel) channel->SetResponseValidator(QXServiceExceptionCheck);
    return channel;
  }

  // GetDocument through the checked channel, which must fail without a
  // document; the status it gives.
  static WebCommunicate::eRequestStatus RefusedFetch(const wchar_t* query) {
    // A missing channel fails the case and returns a status no case expects, instead of
    // dereferencing null.
    auto channel = OpenChecked();
    EXPECT_TRUE(channel);
    if (!channel) return WebCommunicate::RequestCanceled;
    QXXmlDocument* raw = nullptr;
    // Neither outcome the cases expect, so that the call must set it.
    WebCommunicate::eRequestStatus status = WebCommunicate::RequestCanceled;
    EXPECT_FALSE(channel->GetDocument(query, raw, nullptr, &status));
    EXPECT_EQ(raw, nullptr);
    // Frees a document returned against expectation; deleting a null pointer does nothing.
    delete raw;
    return status;
  }

  // The one report in the list, which must be a service exception whose
  // lines begin with `firstLine`.
  static void ExpectExceptionReport(const std::wstring& firstLine) {
    // Exactly one report, with code 12, whose text starts with the fixed first line followed by
    // `firstLine` and ends with a line break.
    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].code, 12);
    EXPECT_EQ(reports[0].text.rfind(kReportStart + firstLine, 0), 0u)
        << Tovek::WStringToString(reports[0].text.c_str());
    EXPECT_EQ(reports[0].text.back(), L'\n');
  }

  static inline std::unique_ptr<TestMapServer> maps;
  TempDir dir;
};

// The check refuses a body that arrived with a successful status, so every case expects
// RequestSucceeded.
TEST_F(ServiceExceptionCheckTest, WmsAndWfs110ExceptionsAreRefusedWithTheirCodeAndText) {
  // WMS 1.1.1 takes SRS with longitude first (-10,40,20,60), 1.3.0 takes CRS with latitude first;
  // EPSG:9999999 is the code the server does not know.
  const ExceptionAnswer cases[] = {
      {"WMS 1.1.1, bad layer",
       L"?SERVICE=WMS&VERSION=1.1.1&REQUEST=GetMap&LAYERS=nowhere&STYLES=&SRS=EPSG:4326"
       L"&BBOX=-10,40,20,60&WIDTH=64&HEIGHT=64&FORMAT=image/png",
       L"LayerNotDefined: msWMSLoadGetMapParams(): WMS server error. Invalid layer(s) given in "
       L"the LAYERS parameter."},
      {"WMS 1.1.1, bad SRS",
       L"?SERVICE=WMS&VERSION=1.1.1&REQUEST=GetMap&LAYERS=towns&STYLES=&SRS=EPSG:9999999"
       L"&BBOX=-10,40,20,60&WIDTH=64&HEIGHT=64&FORMAT=image/png",
       L"InvalidSRS: msWMSLoadGetMapParams(): WMS server error. Invalid SRS given"},
      {"WMS 1.3.0, bad layer",
       L"?SERVICE=WMS&VERSION=1.3.0&REQUEST=GetMap&LAYERS=nowhere&STYLES=&CRS=EPSG:4326"
       L"&BBOX=40,-10,60,20&WIDTH=64&HEIGHT=64&FORMAT=image/png",
       L"LayerNotDefined: msWMSLoadGetMapParams(): WMS server error. Invalid layer(s) given in "
       L"the LAYERS parameter."},
      {"WMS 1.3.0, bad CRS",
       L"?SERVICE=WMS&VERSION=1.3.0&REQUEST=GetMap&LAYERS=towns&STYLES=&CRS=EPSG:9999999"
       L"&BBOX=40,-10,60,20&WIDTH=64&HEIGHT=64&FORMAT=image/png",
       L"InvalidSRS: msWMSLoadGetMapParams(): WMS server error. Invalid CRS given"},
      {"WFS 1.1.0, bad type name",
       L"?SERVICE=WFS&VERSION=1.1.0&REQUEST=GetFeature&TYPENAME=nowhere",
       L"InvalidParameterValue (typename): msWFSGetFeature(): WFS server error. TYPENAME "
       L"'nowhere' doesn't exist in this server."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClearReports();
    EXPECT_EQ(RefusedFetch(c.query), WebCommunicate::RequestSucceeded);
    ExpectExceptionReport(c.firstLine);
  }
}

// WFS 2.0 sends its exceptions with status 400, which the channel refuses
// before it looks at the body; the check still reads the body as it is.
TEST_F(ServiceExceptionCheckTest, Wfs20ExceptionsComeWithStatus400AndAreRecognisedInTheBody) {
  const ExceptionAnswer cases[] = {
      {"bad type name", L"?SERVICE=WFS&VERSION=2.0.0&REQUEST=GetFeature&TYPENAMES=nowhere",
       L"InvalidParameterValue (typename): msWFSGetFeature(): WFS server error. TYPENAME "
       L"'nowhere' doesn't exist in this server."},
      {"bad CRS",
       L"?SERVICE=WFS&VERSION=2.0.0&REQUEST=GetFeature&TYPENAMES=towns&SRSNAME=EPSG:9999999",
       L"InvalidParameterValue (srsname): msWFSGetFeature(): WFS server error. Invalid "
       L"GetFeature Request:Invalid SRS."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClearReports();
    // Through the channel, the 400 status fails the request first, with code 3 and no look at the
    // body.
    EXPECT_EQ(RefusedFetch(c.query), WebCommunicate::RequestFailed);
    auto reports = Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].code, 3);
    EXPECT_NE(reports[0].text.find(L"HTTP status code is 400."), std::wstring::npos);

    ClearReports();
    const std::string file = dir.File("exception.xml");
    {
      // The raw flat calls fetch the same query and save the body despite the 400; the handles are
      // closed at the block's end, before the file is loaded.
      SessionHandle session(QXCreateSession(""));
      ASSERT_TRUE(session);
      ConnectionHandle connection(
          QXGetHttpConnection(session.get(), "127.0.0.1", static_cast<uint16_t>(maps->Port())));
      ASSERT_TRUE(connection);
      // The query is narrowed and appended to /ows to form the request's object path.
      const std::string object = "/ows" + Tovek::WStringToString(c.query);
      RequestHandle request(QXOpenRequest(connection.get(), QXVerbGet, object.c_str()));
      ASSERT_TRUE(request);
      ASSERT_TRUE(QXSendSimpleRequest(request.get(), 0));
      uint32_t httpStatus = 0;
      ASSERT_TRUE(QXQueryInfoStatusCode(request.get(), &httpStatus));
      EXPECT_EQ(httpStatus, 400u);
      ASSERT_TRUE(QXGetContentToFile(request.get(), file.c_str()));
    }
    std::unique_ptr<QXXmlDocument> answer(QXXmlDocument::Create());
    bool parseError = false;
    ASSERT_TRUE(answer->LoadFile(Widen(file).c_str(), parseError, nullptr, false));
    ASSERT_FALSE(parseError);
    bool accessDenied = false;
    // Run directly on the saved 400 body, the check still recognises the exception, leaves
    // accessDenied false and sets the same code-12 report as the channel cases.
    EXPECT_TRUE(QXServiceExceptionCheck(answer.get(), accessDenied));
    EXPECT_FALSE(accessDenied);
    ExpectExceptionReport(c.firstLine);
  }
}

// Capabilities in each version are not exception reports, so the check lets them through: a
// document, success, and no report.
TEST_F(ServiceExceptionCheckTest, CapabilitiesPassTheCheck) {
  const wchar_t* queries[] = {L"?SERVICE=WMS&VERSION=1.1.1&REQUEST=GetCapabilities",
                              L"?SERVICE=WMS&VERSION=1.3.0&REQUEST=GetCapabilities",
                              L"?SERVICE=WFS&VERSION=2.0.0&REQUEST=GetCapabilities"};
  for (const wchar_t* query : queries) {
    SCOPED_TRACE(Tovek::WStringToString(query));
    auto channel = OpenChecked();
    ASSERT_TRUE(channel);
    QXXmlDocument* raw = nullptr;
    WebCommunicate::eRequestStatus status = WebCommunicate::RequestFailed;
    EXPECT_TRUE(channel->GetDocument(query, raw, nullptr, &status));
    std::unique_ptr<QXXmlDocument> capabilities(raw);
    EXPECT_TRUE(capabilities);
    EXPECT_EQ(status, WebCommunicate::RequestSucceeded);
    EXPECT_TRUE(Reports().empty());
  }
}

} // namespace
} // namespace qx::test
