// Response documents: XML accepted, HTML, foreign formats and unknown data
// reported, service exceptions refused by the host's check and the library's
// ready-made one, temporary files removed or kept.

#include "TestServers.h"
#include "TransportTestSupport.h"

#include "transport/WebCommunicateImpl.h"

#include <quorvex/flat/QXFlat.h>
#include <quorvex/frame/ErrorFrame.h>
#include <quorvex/platform/Registry.h>
#include <quorvex/transport/ServiceExceptionCheck.h>
#include <quorvex/utility/Tovek.h>
#include <quorvex/xmldoc/QXXmlDocument.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <mutex>
#include <string>

using namespace qx::test;

namespace {

// A source id for the errors the tests file themselves.
const GUID kTestSource = {0x1234, 0x5678, 0x9abc, {1, 2, 3, 4, 5, 6, 7, 8}};

Route Answer(const std::string& contentType, const std::string& body) {
  Route route;
  route.path = "/svc";
  // An empty content type means the header is left out entirely, not sent empty.
  if (contentType.empty())
    route.noContentType = true;
  else
    route.headers = {{"Content-Type", contentType}};
  route.body = body;
  return route;
}

class ResponseCheckingTest : public ServerTest {
protected:
  // Serves `page` labelled as XML and asks for a document, which fails; the
  // channel, for its last error text.
  WebCommunicatePtr FetchPageAsDocument(const std::string& page) {
    WriteFile(pageDir.File("page"), page);
    Route route = Answer("text/xml", "");
    // The body is served from a file so that very large pages need not sit in the route; the ""
    // body from Answer is unused.
    route.bodyFile = pageDir.File("page");
    server->SetRoutes({route});
    auto web = Open();
    if (!web) return web;
    QXXmlDocument* document = nullptr;
    // On failure nothing is returned, so there is no document to free.
    EXPECT_FALSE(web->GetDocument(L"", document, nullptr, nullptr));
    return web;
  }

  TempDir pageDir;
};

TEST_F(ResponseCheckingTest, XmlDocumentIsReturned) {
  const char* types[] = {"text/xml", "application/xml; charset=utf-8", "application/vnd.ogc.gml",
                         ""};
  for (const char* type : types) {
    SCOPED_TRACE(type);
    server->SetRoutes({Answer(type, "<?xml version=\"1.0\"?><r><v>7</v></r>")});
    auto web = Open();
    ASSERT_TRUE(web);
    // Set to a non-null value beforehand so a returned null would fail the next assertion rather
    // than pass by accident.
    QXXmlDocument* document = reinterpret_cast<QXXmlDocument*>(1);
    WebCommunicate::eRequestStatus status = WebCommunicate::RequestFailed;
    ASSERT_TRUE(web->GetDocument(L"?x=1", document, nullptr, &status));
    std::unique_ptr<QXXmlDocument> owned(document);
    ASSERT_TRUE(owned);
    EXPECT_EQ(WebCommunicate::RequestSucceeded, status);
    QXXmlNode* node = nullptr;
    ASSERT_TRUE(owned->GetDocumentElement(node));
    std::unique_ptr<QXXmlNode> root(node);
    std::wstring text;
    ASSERT_TRUE(root->GetText(text));
    EXPECT_EQ(L"7", text);
    EXPECT_TRUE(Reports().empty());
  }
}

// --- bodies that are not XML -------------------------------------------------------

struct NonXmlCase {
  const char* name;
  const char* contentType; // "" for none
  const char* body;
  int code;
  // Passed to Open as its second argument; when false, the check's own report does not appear
  // among Reports().
  bool report = true;
};

class NonXmlBody : public ResponseCheckingTest, public ::testing::WithParamInterface<NonXmlCase> {};

TEST_P(NonXmlBody, IsReportedByWhatItIs) {
  const auto& c = GetParam();
  server->SetRoutes({Answer(c.contentType, c.body)});
  auto web = Open("/svc", c.report);
  ASSERT_TRUE(web);
  // An earlier error is filed first, so the test can see whether the check's report joins it or
  // replaces it.
  Tovek::SetError(Tovek::ErrorLevelError, L"earlier", kTestSource, 1);
  QXXmlDocument* document = reinterpret_cast<QXXmlDocument*>(1);
  WebCommunicate::eRequestStatus status = WebCommunicate::RequestFailed;
  EXPECT_FALSE(web->GetDocument(L"", document, nullptr, &status));
  EXPECT_EQ(nullptr, document);
  // The exchange itself succeeded; only the content was rejected, and the status says so.
  EXPECT_EQ(WebCommunicate::RequestSucceeded, status);
  const std::wstring body = Widen(c.body);
  const auto reports = Reports();
  // The foreign-format report replaces everything filed before it, even
  // when it is not filed itself.
  if (c.code == 8) {
    ASSERT_EQ(c.report ? 1u : 0u, reports.size());
  } else {
    // For codes 5 and 6 the earlier error stays first, and the last error text is the body itself.
    ASSERT_EQ(c.report ? 2u : 1u, reports.size());
    EXPECT_EQ(L"earlier", reports[0].text);
    EXPECT_EQ(body, web->GetLastErrorText());
  }
  if (!c.report) return;
  EXPECT_EQ(c.code, reports.back().code);
  switch (c.code) {
  case 5:
    // Code 5 frames the body between a header line and a closing newline; code 6 below ends with
    // the body, with no newline after it.
    EXPECT_EQ(L"The server returned HTML data rather than the requested format.\n" + body + L"\n",
              reports.back().text);
    break;
  case 6:
    EXPECT_EQ(L"The server returned data which was neither in the requested format nor a "
              L"recognized service exception:\n" +
                  body,
              reports.back().text);
    break;
  case 8:
    EXPECT_EQ(L"The server returned data in " + Widen(c.contentType) +
                  L" format rather than the requested format.",
              reports.back().text);
    break;
  }
}

const char kHtmlPage[] = "<html>\n<head><title>Gateway</title></head>\n<body>Sorry<br></body>\n"
                         "</html>\n";

INSTANTIATE_TEST_SUITE_P(
    Bodies, NonXmlBody,
    ::testing::Values(NonXmlCase{"HtmlAsHtml", "text/html", kHtmlPage, 8},
                      NonXmlCase{"HtmlAsHtmlQuiet", "text/html", kHtmlPage, 8, false},
                      NonXmlCase{"UpperCaseXmlTypeIsForeign", "text/XML", "not xml", 8},
                      NonXmlCase{"HtmlAsXml", "text/xml", kHtmlPage, 5},
                      NonXmlCase{"HtmlWithoutContentType", "", kHtmlPage, 5},
                      NonXmlCase{"DoctypeHtml", "application/xml",
                                 "<!doctype html>\n<html><body>x<br></body></html>", 5},
                      NonXmlCase{"ShortHtmlTag", "text/xml", "<html>", 5},
                      NonXmlCase{"DoctypeAfterXmlDeclaration", "text/xml",
                                 "<?xml version=\"1.0\"?>\n<!DOCTYPE html>\n<html><br></html>", 6},
                      NonXmlCase{"HtmlTagWithAttributes", "text/xml",
                                 "<html lang=\"en\"><br></html>", 6},
                      NonXmlCase{"PlainText", "text/xml", "Service temporarily unavailable\n", 6},
                      NonXmlCase{"PlainTextAsGml", "application/vnd.ogc.gml", "oops", 6},
                      NonXmlCase{"EmptyBody", "text/xml", "", 6},
                      NonXmlCase{"PlainTextQuiet", "text/xml", "oops", 6, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ResponseCheckingTest, UnreadableResponseFileIsReportedWithTheUrl) {
  auto web = Open();
  ASSERT_TRUE(web);
  TempDir dir;
  auto& impl = dynamic_cast<WebCommunicateImpl&>(*web);
  QXXmlDocument* document = nullptr;
  bool accessDenied = false;
  // Loads a response file that does not exist, so the load fails before any parsing.
  EXPECT_FALSE(
      impl.LoadResponseDocument(document, Widen(dir.File("gone.xml")).c_str(), accessDenied));
  EXPECT_EQ(nullptr, document);
  const auto reports = Reports();
  ASSERT_EQ(1u, reports.size());
  EXPECT_EQ(4, reports[0].code);
  // The code 4 report names the URL that was requested, not the file path.
  EXPECT_NE(std::wstring::npos, reports[0].text.find(server->WUrl("/svc")));
  EXPECT_FALSE(std::wstring(web->GetLastErrorText()).empty());
}

TEST_F(ResponseCheckingTest, ContentTypeWordsAdmitXml) {
  const struct {
    const char* type;
    bool xml;
  } cases[] = {{"text/xml", true},
               {"application/xml", true},
               {"application/vnd.ogc.gml", true},
               {"application/soap+xml", true},
               {"text/XML", false},
               {"text/html", false},
               {"application/json", false}};
  auto web = Open();
  ASSERT_TRUE(web);
  // dynamic_cast on a reference throws if web is some other implementation, which fails the test.
  auto& impl = dynamic_cast<WebCommunicateImpl&>(*web);
  // With no response yet there is no content type, and that counts as XML.
  EXPECT_TRUE(impl.IsXmlContentType()); // no response yet: no content type
  for (const auto& c : cases) {
    server->SetRoutes({Answer(c.type, "x")});
    // Each fetch records its response's content type, which IsXmlContentType then reads. The match
    // is case-sensitive, so "text/XML" is not XML, while a +xml suffix and the GML type are.
    ASSERT_TRUE(web->GetToFile(L"", nullptr, nullptr, nullptr));
    EXPECT_EQ(c.xml, impl.IsXmlContentType()) << c.type;
  }
}

// --- service exceptions ------------------------------------------------------------

const char kSoapFault[] =
    "<?xml version=\"1.0\"?>"
    "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\">"
    "<soapenv:Body><soapenv:Fault><faultcode>soapenv:Client</faultcode>"
    "<faultstring>refused</faultstring></soapenv:Fault></soapenv:Body></soapenv:Envelope>";

bool RefuseWithAccessDenied(QXXmlDocument*, bool& accessDenied) {
  // The validator files its own report; GetDocument adds none, which is why Validator expects
  // exactly this one text.
  Tovek::SetError(Tovek::ErrorLevelError, L"service exception", kTestSource, 1);
  accessDenied = true;
  // Returning true refuses the document; setting accessDenied turns the status into
  // RequestAccessDenied.
  return true;
}

bool RefuseOther(QXXmlDocument*, bool&) {
  Tovek::SetError(Tovek::ErrorLevelError, L"service exception", kTestSource, 1);
  return true;
}

bool Accept(QXXmlDocument*, bool&) {
  // Returning false accepts the document, so the SOAP fault comes back as an ordinary document.
  return false;
}

struct ValidatorCase {
  const char* name;
  ResponseValidator validator;
  bool ok;
  WebCommunicate::eRequestStatus status;
};

class Validator : public ResponseCheckingTest,
                  public ::testing::WithParamInterface<ValidatorCase> {};

TEST_P(Validator, DecidesOnTheDocument) {
  const auto& c = GetParam();
  server->SetRoutes({Answer("text/xml", kSoapFault)});
  auto web = Open();
  ASSERT_TRUE(web);
  web->SetResponseValidator(c.validator);
  QXXmlDocument* document = nullptr;
  WebCommunicate::eRequestStatus status = WebCommunicate::RequestFailed;
  // A refusal without accessDenied still fails GetDocument, yet leaves the status at
  // RequestSucceeded.
  EXPECT_EQ(c.ok, web->GetDocument(L"", document, nullptr, &status));
  std::unique_ptr<QXXmlDocument> owned(document);
  EXPECT_EQ(c.ok, owned != nullptr);
  EXPECT_EQ(c.status, status);
  const auto reports = Reports();
  if (c.ok) {
    EXPECT_TRUE(reports.empty());
  } else {
    ASSERT_EQ(1u, reports.size());
    EXPECT_EQ(L"service exception", reports[0].text);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Checks, Validator,
    ::testing::Values(
        ValidatorCase{"NoneReturnsTheFault", nullptr, true, WebCommunicate::RequestSucceeded},
        ValidatorCase{"AcceptingCheck", &Accept, true, WebCommunicate::RequestSucceeded},
        ValidatorCase{"ExceptionWithAccessDenied", &RefuseWithAccessDenied, false,
                      WebCommunicate::RequestAccessDenied},
        ValidatorCase{"OtherException", &RefuseOther, false, WebCommunicate::RequestSucceeded}),
    [](const auto& info) { return std::string(info.param.name); });

// --- the library's ready-made check ---------------------------------------------------

struct ExceptionCheckCase {
  const char* name;
  const char* body;
  // `argument` is the text expected after the report's first line.
  int code; // 0: the document passes
  std::wstring argument;
  WebCommunicate::eRequestStatus status = WebCommunicate::RequestSucceeded;
};

class ExceptionCheck : public ResponseCheckingTest,
                       public ::testing::WithParamInterface<ExceptionCheckCase> {};

TEST_P(ExceptionCheck, RefusesExceptionReportsAndPassesDocuments) {
  const auto& c = GetParam();
  server->SetRoutes({Answer("text/xml", c.body)});
  auto web = Open();
  ASSERT_TRUE(web);
  web->SetResponseValidator(QXServiceExceptionCheck);
  QXXmlDocument* document = nullptr;
  WebCommunicate::eRequestStatus status = WebCommunicate::RequestFailed;
  EXPECT_EQ(c.code == 0, web->GetDocument(L"", document, nullptr, &status));
  std::unique_ptr<QXXmlDocument> owned(document);
  EXPECT_EQ(c.code == 0, owned != nullptr);
  EXPECT_EQ(c.status, status);
  const auto reports = Reports();
  if (c.code == 0) {
    EXPECT_TRUE(reports.empty());
    return;
  }
  ASSERT_EQ(1u, reports.size());
  EXPECT_EQ(c.code, reports[0].code);
  // Code 12 is a service exception, code 5 an HTML page; both put the extracted text on its own
  // line.
  if (c.code == 12)
    EXPECT_EQ(L"The server returned a service exception rather than the requested format.\n" +
                  c.argument + L"\n",
              reports[0].text);
  else
    EXPECT_EQ(L"The server returned HTML data rather than the requested format.\n" + c.argument +
                  L"\n",
              reports[0].text);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ExceptionCheck,
    ::testing::Values(
        ExceptionCheckCase{"Wms111WithoutNamespace",
                           "<?xml version=\"1.0\"?>\n<ServiceExceptionReport version=\"1.1.1\">\n"
                           "<ServiceException code=\"StyleNotDefined\">\n  No such style.\n"
                           "</ServiceException>\n</ServiceExceptionReport>",
                           12, L"StyleNotDefined: No such style."},
        ExceptionCheckCase{"Wms130WithLocatorAndTwoExceptions",
                           "<ServiceExceptionReport version=\"1.3.0\" "
                           "xmlns=\"http://www.opengis.net/ogc\">"
                           "<ServiceException code=\"InvalidPoint\" locator=\"I\">I is outside"
                           "</ServiceException><ServiceException>second</ServiceException>"
                           "</ServiceExceptionReport>",
                           12, L"InvalidPoint (I): I is outside\nsecond"},
        ExceptionCheckCase{
            "Ows11Prefixed",
            "<ows:ExceptionReport xmlns:ows=\"http://www.opengis.net/ows/1.1\" "
            "version=\"2.0.0\"><ows:Exception exceptionCode=\"MissingParameterValue\""
            " locator=\"request\"><ows:ExceptionText>no request</ows:ExceptionText>"
            "<ows:ExceptionText>see the capabilities</ows:ExceptionText>"
            "</ows:Exception></ows:ExceptionReport>",
            12, L"MissingParameterValue (request): no request\nsee the capabilities"},
        ExceptionCheckCase{"Ows20DefaultNamespaceWithoutText",
                           "<ExceptionReport xmlns=\"http://www.opengis.net/ows/2.0\" "
                           "version=\"2.0.0\"><Exception exceptionCode=\"NoApplicableCode\"/>"
                           "</ExceptionReport>",
                           12, L"NoApplicableCode"},
        ExceptionCheckCase{"LocatorWithoutCode",
                           "<ExceptionReport xmlns=\"http://www.opengis.net/ows\">"
                           "<Exception locator=\"bbox\"><ExceptionText>bad box</ExceptionText>"
                           "</Exception></ExceptionReport>",
                           12, L"(bbox): bad box"},
        ExceptionCheckCase{"EmptyReport", "<ServiceExceptionReport/>", 12, L""},
        ExceptionCheckCase{"AccessDenied",
                           "<ServiceExceptionReport><ServiceException code=\"AccessDenied\">"
                           "not for you</ServiceException></ServiceExceptionReport>",
                           12, L"AccessDenied: not for you", WebCommunicate::RequestAccessDenied},
        ExceptionCheckCase{"ForbiddenInAnyCaseAfterAnother",
                           "<ows:ExceptionReport xmlns:ows=\"http://www.opengis.net/ows/1.1\">"
                           "<ows:Exception exceptionCode=\"NoApplicableCode\"/>"
                           "<ows:Exception exceptionCode=\"forbidden\"/></ows:ExceptionReport>",
                           12, L"NoApplicableCode\nforbidden", WebCommunicate::RequestAccessDenied},
        ExceptionCheckCase{"XhtmlPage",
                           "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>Gateway"
                           "</title></head><body> Service down </body></html>",
                           5, L"Service down"},
        ExceptionCheckCase{"UpperCaseHtmlWithoutBody", "<HTML>Down</HTML>", 5, L"Down"},
        ExceptionCheckCase{"Capabilities",
                           "<WMS_Capabilities xmlns=\"http://www.opengis.net/wms\" "
                           "version=\"1.3.0\"><Service><Name>WMS</Name></Service>"
                           "</WMS_Capabilities>",
                           0, L""},
        ExceptionCheckCase{"ExceptionReportOfAForeignNamespace",
                           "<ExceptionReport xmlns=\"urn:example:audit\"><Exception code=\"x\"/>"
                           "</ExceptionReport>",
                           0, L""},
        ExceptionCheckCase{"SoapFault", kSoapFault, 0, L""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ServiceExceptionCheck, LeavesAnEmptyOrMissingDocumentAlone) {
  ClearReports();
  bool accessDenied = false;
  // A null document and a document with no root are both passed without a report, and accessDenied
  // keeps its false value.
  EXPECT_FALSE(QXServiceExceptionCheck(nullptr, accessDenied));
  std::unique_ptr<QXXmlDocument> empty(QXXmlDocument::Create());
  ASSERT_TRUE(empty);
  EXPECT_FALSE(QXServiceExceptionCheck(empty.get(), accessDenied));
  EXPECT_FALSE(accessDenied);
  EXPECT_TRUE(Reports().empty());
}

// --- posting documents ------------------------------------------------------------

TEST_F(ResponseCheckingTest, PostDocumentSendsTheSavedDocument) {
  server->SetRoutes({Answer("text/xml", "<ok/>")});
  std::unique_ptr<QXXmlDocument> request(QXXmlDocument::Create());
  ASSERT_TRUE(request);
  std::unique_ptr<QXXmlNode> root(request->CreateRootElement(L"Request", L" /"));
  ASSERT_TRUE(root);
  ASSERT_TRUE(root->SetAttribute(L"version", L"1.2"));
  auto web = Open();
  ASSERT_TRUE(web);
  QXXmlDocument* response = nullptr;
  WebCommunicate::eRequestStatus status = WebCommunicate::RequestFailed;
  // The extra header string supplies the Content-Type that the server sees.
  ASSERT_TRUE(web->PostDocument(request.get(), response, L"Content-Type: text/xml\r\n", &status));
  std::unique_ptr<QXXmlDocument> owned(response);
  EXPECT_EQ(WebCommunicate::RequestSucceeded, status);
  const auto requests = server->Requests();
  ASSERT_EQ(1u, requests.size());
  EXPECT_EQ("POST", requests[0].method);
  // bodyStart holds the start of the posted body, where the saved root element and its attribute
  // appear.
  EXPECT_NE(std::string::npos, requests[0].bodyStart.find("<Request version=\"1.2\""));
  EXPECT_EQ("text/xml", requests[0].Header("Content-Type").value_or(""));
}

TEST_F(ResponseCheckingTest, PostDocumentOfNothingFailsQuietly) {
  auto web = Open();
  ASSERT_TRUE(web);
  // Both outputs are preset to the opposite of the expected result, so the test proves
  // PostDocument resets them.
  QXXmlDocument* response = reinterpret_cast<QXXmlDocument*>(1);
  WebCommunicate::eRequestStatus status = WebCommunicate::RequestSucceeded;
  EXPECT_FALSE(web->PostDocument(nullptr, response, nullptr, &status));
  EXPECT_EQ(nullptr, response);
  EXPECT_EQ(WebCommunicate::RequestFailed, status);
  EXPECT_TRUE(Reports().empty());
  // A null request fails before anything is sent.
  EXPECT_TRUE(server->Requests().empty());
}

TEST_F(ResponseCheckingTest, FailedExchangeKeepsItsStatus) {
  Route route = Answer("text/xml", "<ok/>");
  route.auth = Route::Auth{"Basic", "u", "p"};
  server->SetRoutes({route});
  auto web = Open();
  ASSERT_TRUE(web);
  QXXmlDocument* response = nullptr;
  WebCommunicate::eRequestStatus status = WebCommunicate::RequestSucceeded;
  EXPECT_FALSE(web->GetDocument(L"", response, nullptr, &status));
  // The route demands Basic credentials; left unanswered, the exchange ends as RequestCanceled,
  // and GetDocument reports that status instead of RequestFailed.
  EXPECT_EQ(WebCommunicate::RequestCanceled, status);
  EXPECT_EQ(nullptr, response);
}

// --- temporary files ----------------------------------------------------------------

struct KeepCase {
  const char* name;
  const char* value; // registry value set to 1; null: none
  bool kept;
};

class TempFiles : public ResponseCheckingTest, public ::testing::WithParamInterface<KeepCase> {
protected:
  void SetUp() override {
    ResponseCheckingTest::SetUp();
    UseTestRegistryKey();
  }
  void TearDown() override {
    // Unbinds the test registry file so later tests read the normal settings.
    QXBindRegistryFile(HKEY_CURRENT_USER, nullptr);
    ResponseCheckingTest::TearDown();
  }
};

TEST_P(TempFiles, AreRemovedUnlessASwitchKeepsThem) {
  const auto& c = GetParam();
  TempDir registry;
  std::string reg = "Windows Registry Editor Version 5.00\r\n\r\n"
                    "[HKEY_CURRENT_USER\\Software\\Quorvex\\TransportTests]\r\n"
                    "\"PreserveOtherTempFiles\"=dword:00000001\r\n";
  if (c.value) reg += "\"" + std::string(c.value) + "\"=dword:00000001\r\n";
  WriteFile(registry.File("host.reg"), reg);
  ASSERT_TRUE(QXBindRegistryFile(HKEY_CURRENT_USER, Widen(registry.File("host.reg")).c_str()));

  TempDir temp;
  ScopedEnv tmpdir("TMPDIR", temp.Path());
  server->SetRoutes({Answer("text/xml", "<ok/>")});
  auto web = Open();
  ASSERT_TRUE(web);
  std::unique_ptr<QXXmlDocument> request(QXXmlDocument::Create());
  std::unique_ptr<QXXmlNode> root(request->CreateRootElement(L"Request", L" /"));
  QXXmlDocument* response = nullptr;
  ASSERT_TRUE(web->PostDocument(request.get(), response, nullptr, nullptr));
  delete response;
  auto files = FilesIn(temp.Path());
  // A post leaves two .xml files when kept: the request it sent and the response it received.
  EXPECT_EQ(c.kept ? 2u : 0u, files.size());
  for (const auto& name : files)
    EXPECT_EQ(".xml", name.substr(name.size() - 4));

  ASSERT_TRUE(web->GetDocument(L"", response, nullptr, nullptr));
  delete response;
  // A GetDocument adds one more, for its response.
  EXPECT_EQ(c.kept ? 3u : 0u, FilesIn(temp.Path()).size());

  // Files of a failed exchange go the same way.
  server->SetRoutes({Answer("text/html", "<html><br></html>")});
  // The HTML answer fails the fetch, but its file is kept or removed by the same switch.
  EXPECT_FALSE(web->GetDocument(L"", response, nullptr, nullptr));
  EXPECT_EQ(c.kept ? 4u : 0u, FilesIn(temp.Path()).size());
}

INSTANTIATE_TEST_SUITE_P(Switches, TempFiles,
                         ::testing::Values(KeepCase{"None", nullptr, false},
                                           KeepCase{"Wfs", "PreserveWFSTempFiles", true},
                                           KeepCase{"Wms", "PreserveWMSTempFiles", true},
                                           KeepCase{"Geocode", "PreserveGeocodeTempFiles", true},
                                           KeepCase{"Routing", "PreserveRoutingTempFiles", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A page in Latin-1 (or a Windows code page) shown in the report: its bytes
// that are not UTF-8 read as Latin-1, so a host's C library converts the
// report for its own locale.
TEST_F(ResponseCheckingTest, ALatin1PageReadsAsLatin1InTheReport) {
  // The page has bytes that do not form UTF-8.
  const std::string page = "<HTML><BODY>Geb\xFChr f\xE4llig: 5 \x80<BR></BODY></HTML>";
  // The UTF-8 bytes of the same characters read as Latin-1, which is what a UTF-8 locale must
  // produce from the report.
  const std::string shown = "Geb\xC3\xBChr f\xC3\xA4llig: 5 \xC2\x80";
  auto web = FetchPageAsDocument(page);
  ASSERT_TRUE(web);
  const auto reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].code, 5);

  struct Locale {
    std::string old = std::setlocale(LC_ALL, nullptr);
    ~Locale() { std::setlocale(LC_ALL, old.c_str()); }
  } restore;
  ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
  const auto multibyte = [](const std::wstring& text) {
    // A first call with a null buffer only measures; (size_t)-1 means some character could not be
    // converted in this locale.
    const std::size_t length = std::wcstombs(nullptr, text.c_str(), 0);
    if (length == static_cast<std::size_t>(-1)) return std::string("(wcstombs failed)");
    std::string bytes(length, '\0');
    // length + 1 leaves room for the terminator that wcstombs writes at bytes[length].
    std::wcstombs(bytes.data(), text.c_str(), length + 1);
    return bytes;
  };
  // Both the filed report and the channel's last error text must convert back to the expected
  // bytes.
  for (const std::wstring& text : {reports[0].text, std::wstring(web->GetLastErrorText())}) {
    const std::string converted = multibyte(text);
    EXPECT_NE(converted.find(shown), std::string::npos) << converted;
  }
  EXPECT_NE(std::string(QXGetErrorMessage()).find(shown), std::string::npos);
}

// A body of some megabytes in a report would cost the host many times its
// size: codes 5 and 6 carry its first 64 KiB, cut where a character ends, and
// say how much was left out.
TEST_F(ResponseCheckingTest, AReportCarriesTheFirst64KiBOfALargeBody) {
  const struct {
    const char* name;
    std::string start;
    int code;
  } cases[] = {{"HTML", "<HTML><BODY>", 5}, {"other data", "no markup here ", 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClearReports();
    // Two-byte characters, so that 64 KiB may end inside one.
    std::string page = c.start;
    // About ten million bytes, far above the 64 KiB cut.
    while (page.size() < 10'000'000)
      page += "\xC3\xA9t\xC3\xA9 ";
    auto web = FetchPageAsDocument(page);
    ASSERT_TRUE(web);
    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].code, c.code);
    // Well under 128 Ki wide characters for a body of about 10 MB, so the body was cut, not
    // carried whole.
    EXPECT_LT(reports[0].text.size(), 128u * 1024);
    // No replacement character: the cut fell at a character boundary.
    EXPECT_EQ(std::wstring::npos, reports[0].text.find(L'\xFFFD'));
    // No lone 0xC3 unit: the two-byte sequences were read as UTF-8, not byte by byte as Latin-1.
    EXPECT_EQ(std::wstring::npos, reports[0].text.find(L'\xC3'));
    EXPECT_NE(std::wstring::npos, reports[0].text.find(L"more bytes of the answer are not shown."));
    EXPECT_LT(std::wstring(web->GetLastErrorText()).size(), 128u * 1024);
  }
}

// --- the whole of a response file ------------------------------------------------------

TEST(GetResponseContents, ReadsTheFileAsText) {
  TempDir dir;
  const struct {
    std::string bytes;
    const wchar_t* text;
  } cases[] = {{"plain body\n", L"plain body\n"},
               {std::string("up to\0 the zero", 15), L"up to"},
               {"", L""},
               {"caf\xc3\xa9", L"caf\u00e9"},
               {"caf\xe9 \x80", L"caf\u00e9 \u0080"}}; // not UTF-8: read as Latin-1
  for (const auto& c : cases) {
    WriteFile(dir.File("body"), c.bytes);
    // Starts non-empty, to show the contents replace the text rather than being appended.
    std::wstring text = L"old";
    EXPECT_TRUE(WebCommunicate::GetResponseContents(Widen(dir.File("body")).c_str(), text));
    EXPECT_EQ(c.text, text);
  }
  std::wstring text;
  EXPECT_FALSE(WebCommunicate::GetResponseContents(Widen(dir.File("missing")).c_str(), text));
  // A missing file returns false but still puts some text in `text`.
  EXPECT_FALSE(text.empty());
}

} // namespace
