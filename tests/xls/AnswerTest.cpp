// Answers of the local location-services server, posted and read through
// the real transport: XLS elements by document and through a reader, SOAP
// faults and the refused-credentials fault.

#include "XlsTestSupport.h"

#include <quorvex/xml/NameSpaceMap.h>
#include <quorvex/xml/XmlReader.h>

#include <gtest/gtest.h>

namespace {

using namespace xlstest;
using qx::test::LocationServer;
using ReaderPtr = std::unique_ptr<XmlReader>;

// Fixture whose helper builds and posts one request to the local server per call; the tests then
// read the answer with GetXLSElement, an XmlReader or isSoapFault.
class Answers : public LocationServerTest {
protected:
  // Posts a request for `method` with the credentials, built by `util`, and
  // returns the answer document.
  static DocumentPtr Ask(OrvantaXmlUtil& util, const wchar_t* method, const wchar_t* user = L"ann",
                         const wchar_t* password = L"s3cret") {
    // The request is built in this order: the envelope yields the XLS element, the header with the
    // credentials goes onto it, and then the request element for method.
    const DocumentPtr request(QXXmlDocument::Create());
    QXXmlNode* xlsRaw = nullptr;
    EXPECT_TRUE(util.CreateRequestEnvelope(request.get(), &xlsRaw));
    // The XLS node handed back belongs to the caller, so it is wrapped at once and freed on every
    // return path.
    const NodePtr xls(xlsRaw);
    EXPECT_TRUE(util.AddRequestHeader(request.get(), xls.get(), user, password));
    EXPECT_TRUE(util.AddRequest(request.get(), xls.get(), method, L"GeocodeRequestType", kXlsURI,
                                10, nullptr));
    const WebPtr web = Open();
    EXPECT_TRUE(web);
    // If the transport cannot be opened, EXPECT_TRUE has already recorded the failure, and the
    // null document lets callers stop with ASSERT_TRUE.
    if (!web) return nullptr;
    QXXmlDocument* response = nullptr;
    // status starts at RequestFailed so that only a real success satisfies the check after the
    // post; the response document belongs to the caller.
    WebCommunicate::eRequestStatus status = WebCommunicate::RequestFailed;
    EXPECT_TRUE(web->PostDocument(request.get(), response, nullptr, &status));
    EXPECT_EQ(status, WebCommunicate::RequestSucceeded);
    return DocumentPtr(response);
  }
};

// Answers with the namespaces written in different ways; both readers find
// the XLS element and its content.
struct ShapeCase {
  // method names both the server route and the request method, document is the answer served for
  // it, and rootName is the qualified name the reader must start on.
  const char* method;
  const char* document;
  const wchar_t* rootName;
};

const ShapeCase kShapes[] = {
    {"Geocode",
     "<?xml version=\"1.0\"?>\n"
     "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" "
     "xmlns:xls=\"http://www.opengis.net/xls\"><soapenv:Body><xls:XLS version=\"1.1\">"
     "<xls:Response><xls:Address>Main Street 1</xls:Address></xls:Response>"
     "</xls:XLS></soapenv:Body></soapenv:Envelope>",
     L"soapenv:Envelope"},
    {"OtherPrefixes",
     "<?xml version=\"1.0\"?>\n"
     "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
     "<SOAP-ENV:Body><XLS xmlns=\"http://www.opengis.net/xls\" version=\"1.1\">"
     "<Response><Address>Main Street 1</Address></Response>"
     "</XLS></SOAP-ENV:Body></SOAP-ENV:Envelope>",
     L"SOAP-ENV:Envelope"},
    {"NoPrefixOnTheEnvelope",
     "<?xml version=\"1.0\"?>\n"
     "<Envelope xmlns=\"http://schemas.xmlsoap.org/soap/envelope/\"><Body>"
     "<x:XLS xmlns:x=\"http://www.opengis.net/xls\" version=\"1.1\">"
     "<x:Response><x:Address>Main Street 1</x:Address></x:Response>"
     "</x:XLS></Body></Envelope>",
     L"Envelope"},
};

TEST_F(Answers, XlsElementIsFoundByDocumentAndByReader) {
  for (const auto& c : kShapes) {
    SCOPED_TRACE(c.method);
    // The canned document is registered for this method on the shared server before the request is
    // posted.
    server->AnswerMethod(c.method, c.document);
    // Each case gets a fresh util, since a util keeps the namespace prefixes of answers it reads,
    // as the next test shows.
    const UtilPtr util(OrvantaXmlUtil::Create());
    const std::wstring method = qx::test::Widen(c.method);
    const DocumentPtr answer = Ask(*util, method.c_str());
    ASSERT_TRUE(answer);

    QXXmlNode* xlsRaw = nullptr;
    ASSERT_TRUE(util->GetXLSElement(answer.get(), &xlsRaw));
    const NodePtr xls(xlsRaw);
    EXPECT_EQ(AttributeOf(xls.get(), L"version"), L"1.1");
    // The path is qualified through the util's namespace map instead of fixed prefixes, so it
    // matches whatever prefix or default namespace the answer used for XLS.
    const std::wstring path = util->GetNameSpaceMap()->QualifyName(L"Response", kXlsURI) + L"/" +
                              util->GetNameSpaceMap()->QualifyName(L"Address", kXlsURI);
    QXXmlNode* addressRaw = nullptr;
    ASSERT_TRUE(xls->SelectSingleNode(path.c_str(), addressRaw));
    const NodePtr address(addressRaw);
    std::wstring text;
    EXPECT_TRUE(address->GetText(text));
    EXPECT_EQ(text, L"Main Street 1");

    // The reader starts on the document element; GetXLSNode moves it to the XLS element so that
    // the MoveToChild calls can walk down to Response and then Address by local name and
    // namespace.
    const ReaderPtr reader(XmlReader::Create(answer.get(), kXlsURI));
    ASSERT_TRUE(reader);
    QXXmlNode* current = nullptr;
    ASSERT_TRUE(reader->GetCurrentNode(current));
    EXPECT_EQ(NameOf(current), c.rootName);
    ASSERT_TRUE(OrvantaXmlUtil::GetXLSNode(reader.get()));
    ASSERT_TRUE(reader->MoveToChild(L"Response", kXlsURI, nullptr));
    ASSERT_TRUE(reader->MoveToChild(L"Address", kXlsURI, nullptr));
    text.clear();
    EXPECT_TRUE(reader->GetText(text));
    EXPECT_EQ(text, L"Main Street 1");
    // A good answer leaves no reports.
    EXPECT_TRUE(Reports().empty());
  }
  // What the server received: the request as built, credentials included.
  const auto requests = server->Http().Requests();
  // Only the first logged request is checked: a POST to /ols whose body start carries the
  // credentials as clientName and clientPassword attributes.
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/ols");
  EXPECT_NE(requests[0].bodyStart.find("clientName=\"ann\" clientPassword=\"s3cret\""),
            std::string::npos);
}

// Reading an answer that used the SOAP-ENV prefix makes the same util build its next envelope with
// that prefix.
TEST_F(Answers, AnAnswersPrefixesShapeTheNextRequest) {
  server->AnswerMethod("OtherPrefixes", kShapes[1].document);
  const UtilPtr util(OrvantaXmlUtil::Create());
  const DocumentPtr answer = Ask(*util, L"OtherPrefixes");
  QXXmlNode* xls = nullptr;
  ASSERT_TRUE(util->GetXLSElement(answer.get(), &xls));
  // The caller owns the returned node; only the util's changed prefixes matter here, so the node
  // is freed at once.
  delete xls;
  const DocumentPtr next(QXXmlDocument::Create());
  // CreateRequestEnvelope accepts a null out pointer when the XLS node is not wanted.
  ASSERT_TRUE(util->CreateRequestEnvelope(next.get(), nullptr));
  QXXmlNode* rootRaw = nullptr;
  ASSERT_TRUE(next->GetDocumentElement(rootRaw));
  const NodePtr root(rootRaw);
  EXPECT_EQ(NameOf(root.get()), L"SOAP-ENV:Envelope");
}

// Faults: the same reports from all three readers.
struct FaultCase {
  // An empty faultCode or faultString leaves that child out of the served fault; reports lists the
  // code and text that each reader must emit.
  const char* method;
  std::optional<std::string> faultCode;
  std::optional<std::string> faultString;
  bool authenticationFailed;
  std::vector<Report> reports;
};

// The denied code matches in any letter case, and such a fault reports code 10 with kDeniedMessage
// in place of the server's text. Other faults report code 1 with their faultString, and a fault
// without one reports nothing.
const FaultCase kFaults[] = {
    {"Ordinary", "soapenv:Server", "Geocoder unavailable", false, {{1, L"Geocoder unavailable"}}},
    {"Denied",
     LocationServer::DeniedCode,
     "Access denied for this user.",
     true,
     {{10, kDeniedMessage}}},
    {"DeniedInCapitals", "SOAPENV:10007.MSG.PEER.SITE.DENIED", "x", true, {{10, kDeniedMessage}}},
    {"DeniedInMixedCase",
     "SoapEnv:10007.Msg.Peer.Site.Denied",
     std::nullopt,
     true,
     {{10, kDeniedMessage}}},
    // The whole text counts, prefix included.
    {"DeniedUnderAnotherPrefix",
     "env:10007.msg.peer.site.denied",
     "refused",
     false,
     {{1, L"refused"}}},
    {"StringOnly", std::nullopt, "No route found", false, {{1, L"No route found"}}},
    {"CodeOnly", "soapenv:Client", std::nullopt, false, {}},
    {"NeitherChild", std::nullopt, std::nullopt, false, {}},
};

TEST_F(Answers, FaultsAreReportedByEveryReader) {
  for (const auto& c : kFaults) {
    SCOPED_TRACE(c.method);
    server->AnswerMethod(c.method, LocationServer::FaultAnswer(c.faultCode, c.faultString));
    const UtilPtr util(OrvantaXmlUtil::Create());
    const std::wstring method = qx::test::Widen(c.method);
    const DocumentPtr answer = Ask(*util, method.c_str());
    ASSERT_TRUE(answer);
    // Reports left from asking are cleared so that each reader's reports are compared on their
    // own.
    ClearReports();

    QXXmlNode* xls = nullptr;
    EXPECT_FALSE(util->GetXLSElement(answer.get(), &xls));
    // On a fault the out pointer stays null, so nothing needs freeing.
    EXPECT_EQ(xls, nullptr);
    EXPECT_EQ(Reports(), c.reports) << "GetXLSElement";
    ClearReports();

    const ReaderPtr reader(XmlReader::Create(answer.get(), kXlsURI));
    EXPECT_FALSE(OrvantaXmlUtil::GetXLSNode(reader.get()));
    EXPECT_EQ(Reports(), c.reports) << "GetXLSNode";
    ClearReports();

    // The flag starts at the opposite of the expected value, which proves isSoapFault writes it
    // whichever way it ends.
    bool authenticationFailed = !c.authenticationFailed;
    // isSoapFault returns true for every fault case, even one with neither child.
    EXPECT_TRUE(OrvantaXmlUtil::isSoapFault(answer.get(), authenticationFailed));
    EXPECT_EQ(authenticationFailed, c.authenticationFailed);
    EXPECT_EQ(Reports(), c.reports) << "isSoapFault";
    ClearReports();
  }
}

TEST_F(Answers, RefusedCredentialsComeBackAsTheDeniedFault) {
  const UtilPtr util(OrvantaXmlUtil::Create());
  // A wrong password makes the server answer with the denied fault.
  const DocumentPtr answer = Ask(*util, L"Geocode", L"ann", L"not her password");
  ASSERT_TRUE(answer);
  QXXmlNode* xls = nullptr;
  EXPECT_FALSE(util->GetXLSElement(answer.get(), &xls));
  EXPECT_EQ(Reports(), (std::vector<Report>{{10, kDeniedMessage}}));
  ClearReports();
  bool authenticationFailed = false;
  EXPECT_TRUE(OrvantaXmlUtil::isSoapFault(answer.get(), authenticationFailed));
  EXPECT_TRUE(authenticationFailed);

  // Setting the right credentials into the same request is answered.
  server->AnswerMethod("Geocode", kShapes[0].document);
  // This request is built another way: the envelope without an out pointer, the header without the
  // XLS node, and then the XLS element fetched back from the request itself before the request
  // element is added.
  const DocumentPtr request(QXXmlDocument::Create());
  ASSERT_TRUE(util->CreateRequestEnvelope(request.get(), nullptr));
  ASSERT_TRUE(util->AddRequestHeader(request.get(), L"ann", L"wrong"));
  QXXmlNode* xlsRaw = nullptr;
  ASSERT_TRUE(util->GetXLSElement(request.get(), &xlsRaw));
  const NodePtr requestXls(xlsRaw);
  ASSERT_TRUE(
      util->AddRequest(request.get(), requestXls.get(), L"Geocode", L"T", kXlsURI, nullptr));
  // The wrong password already in the header is replaced; the XLS answer that comes back shows the
  // new credentials were sent.
  ASSERT_TRUE(util->SetRequestHeaderCredentials(request.get(), L"ann", L"s3cret"));
  const WebPtr web = Open();
  QXXmlDocument* responseRaw = nullptr;
  // PostDocument accepts a null status pointer.
  ASSERT_TRUE(web->PostDocument(request.get(), responseRaw, nullptr, nullptr));
  const DocumentPtr response(responseRaw);
  ASSERT_TRUE(util->GetXLSElement(response.get(), &xls));
  delete xls;
}

// Documents that are no envelope with a body, or hold no XLS element: false
// everywhere, and no report.
TEST(AnswerShapes, NonEnvelopesFailQuietly) {
  // The four cases fail at different steps: the root is no envelope, the envelope has no body, the
  // envelope is in another namespace, or the body holds no XLS element.
  const struct {
    const char* name;
    const char* document;
  } cases[] = {
      {"NotAnEnvelope", "<VersionInfo><Service>Route</Service></VersionInfo>"},
      {"NoBody", "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                 "<soapenv:Header/></soapenv:Envelope>"},
      {"BodyInAnotherNamespace",
       "<soapenv:Envelope xmlns:soapenv=\"urn:not-soap\"><soapenv:Body><xls:XLS "
       "xmlns:xls=\"http://www.opengis.net/xls\"/></soapenv:Body></soapenv:Envelope>"},
      {"EmptyBody", "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                    "<soapenv:Body/></soapenv:Envelope>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DocumentPtr document = Parse(c.document);
    ASSERT_TRUE(document);
    const UtilPtr util(OrvantaXmlUtil::Create());
    QXXmlNode* xls = nullptr;
    EXPECT_FALSE(util->GetXLSElement(document.get(), &xls));
    EXPECT_EQ(xls, nullptr);
    const ReaderPtr reader(XmlReader::Create(document.get(), kXlsURI));
    EXPECT_FALSE(OrvantaXmlUtil::GetXLSNode(reader.get()));
    // The flag starts true so the check shows isSoapFault clears it for a document that is no
    // fault.
    bool authenticationFailed = true;
    EXPECT_FALSE(OrvantaXmlUtil::isSoapFault(document.get(), authenticationFailed));
    EXPECT_FALSE(authenticationFailed);
    EXPECT_TRUE(Reports().empty());
  }
  const UtilPtr util(OrvantaXmlUtil::Create());
  QXXmlNode* xls = nullptr;
  // A null document fails without a report.
  EXPECT_FALSE(util->GetXLSElement(nullptr, &xls));
  // The out pointer is required, even for a good answer.
  const DocumentPtr good = Parse(kShapes[0].document);
  EXPECT_FALSE(util->GetXLSElement(good.get(), nullptr));
  EXPECT_TRUE(util->GetXLSElement(good.get(), &xls));
  delete xls;
  // A null reader and a null document are both refused.
  EXPECT_FALSE(OrvantaXmlUtil::GetXLSNode(nullptr));
  bool flag = true;
  EXPECT_FALSE(OrvantaXmlUtil::isSoapFault(nullptr, flag));
}

} // namespace
