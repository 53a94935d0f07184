/*
 * Scripts the test HTTP server as a location-services endpoint. Each setter stores its input and
 * then calls Publish, which throws away the previous route list and builds a new one from
 * everything held so far. The server therefore always answers from the latest state, and setters
 * may be called in any order. All routes share /ols and differ by method, query and body. Within
 * each group, the routes tied to a known user come first.
 */
#include "LocationServer.h"

namespace qx::test {
namespace {

const char kPath[] = "/ols";

// An attribute as the document library saves it: name="value" with the
// characters that need it escaped.
std::string SavedAttribute(const std::string& name, const std::string& value) {
  std::string text = name + "=\"";
  for (const char c : value) {
    switch (c) {
    case '&':
      text += "&amp;";
      break;
    case '<':
      text += "&lt;";
      break;
    case '>':
      text += "&gt;";
      break;
    case '"':
      text += "&quot;";
      break;
    default:
      text += c;
    }
  }
  return text + "\"";
}

Route XmlAnswer(const std::string& document) {
  Route route;
  route.path = kPath;
  route.headers = {{"Content-Type", "text/xml; charset=utf-8"}};
  route.body = document;
  return route;
}

const char kEnvelopeStart[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "xmlns:xls=\"http://www.opengis.net/xls\">\n<soapenv:Body>\n";
const char kEnvelopeEnd[] = "</soapenv:Body>\n</soapenv:Envelope>\n";

} // namespace

LocationServer::LocationServer() {
  Publish();
}

void LocationServer::AddUser(const std::string& user, const std::string& password) {
  m_users.emplace_back(user, password);
  Publish();
}

void LocationServer::AnswerMethod(const std::string& method, const std::string& document) {
  m_methods.emplace_back(method, document);
  Publish();
}

void LocationServer::SetPayloadConstraints(const std::string& document) {
  m_constraints = document;
  Publish();
}

void LocationServer::SetVersionInfo(const std::string& document) {
  m_versionInfo = document;
  Publish();
}

std::string LocationServer::XlsAnswer(const std::string& xlsContent) {
  return kEnvelopeStart + std::string("<xls:XLS version=\"1.1\">") + xlsContent + "</xls:XLS>\n" +
         kEnvelopeEnd;
}

// FaultAnswer(std::nullopt, "x") yields an envelope whose body is
// <soapenv:Fault><faultstring>x</faultstring></soapenv:Fault>; code and string go in unescaped.
std::string LocationServer::FaultAnswer(const std::optional<std::string>& faultCode,
                                        const std::optional<std::string>& faultString) {
  std::string fault = "<soapenv:Fault>";
  if (faultCode) fault += "<faultcode>" + *faultCode + "</faultcode>";
  if (faultString) fault += "<faultstring>" + *faultString + "</faultstring>";
  return kEnvelopeStart + fault + "</soapenv:Fault>\n" + kEnvelopeEnd;
}

void LocationServer::Publish() {
  std::vector<Route> routes;
  // A user's full credentials get 200. The second route asks only emx and user, and it answers 401
  // with a Basic challenge when the password does not match.
  for (const auto& [user, password] : m_users) {
    Route accepted;
    accepted.path = kPath;
    accepted.method = "GET";
    accepted.queryParams = {{"emx", "authenticate"}, {"user", user}, {"password", password}};
    accepted.body = "authenticated\n";
    routes.push_back(accepted);
    Route challenged = accepted;
    challenged.queryParams = {{"emx", "authenticate"}, {"user", user}};
    challenged.status = 401;
    challenged.headers = {{"WWW-Authenticate", "Basic realm=\"ols\""}};
    challenged.body = "wrong password\n";
    routes.push_back(challenged);
  }
  // Asks only emx=authenticate, so it covers names never added. After the constructor's first
  // Publish, with no users yet, it is the only authentication route.
  Route unknownUser;
  unknownUser.path = kPath;
  unknownUser.method = "GET";
  unknownUser.queryParams = {{"emx", "authenticate"}};
  unknownUser.status = 403;
  unknownUser.body = "unknown user\n";
  routes.push_back(unknownUser);

  if (m_constraints) {
    Route constraints = XmlAnswer(*m_constraints);
    constraints.method = "GET";
    constraints.query = "PayloadConstraints";
    routes.push_back(constraints);
  }
  if (m_versionInfo) {
    Route version = XmlAnswer(*m_versionInfo);
    version.method = "GET";
    version.query = "VersionInfo";
    routes.push_back(version);
  }

  // Every method is offered to every user: U users and M methods give U×M answer routes, plus U
  // unknown-method faults.
  for (const auto& [user, password] : m_users) {
    const std::string name = SavedAttribute("clientName", user);
    const std::string secret = SavedAttribute("clientPassword", password);
    for (const auto& [method, document] : m_methods) {
      Route answer = XmlAnswer(document);
      answer.method = "POST";
      answer.bodyContains = {name, secret, SavedAttribute("methodName", method)};
      routes.push_back(answer);
    }
    Route unknownMethod =
        XmlAnswer(FaultAnswer("soapenv:Client", "The method is not offered here."));
    unknownMethod.method = "POST";
    unknownMethod.bodyContains = {name, secret};
    routes.push_back(unknownMethod);
  }
  // Posts that have a header element but none of the credential pairs above get the denied fault.
  // noHeader asks nothing of the body.
  Route denied = XmlAnswer(FaultAnswer(DeniedCode, "Access denied for this user."));
  denied.method = "POST";
  denied.bodyContains = {"_Header"};
  routes.push_back(denied);
  Route noHeader = XmlAnswer(FaultAnswer("soapenv:Client", "The request carries no header."));
  noHeader.method = "POST";
  routes.push_back(noHeader);
  m_http.SetRoutes(routes);
}

} // namespace qx::test
