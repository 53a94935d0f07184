#pragma once

// A location-services server on 127.0.0.1 for the tests, scripted on the
// test HTTP server. At /ols it answers:
//   GET  ?emx=authenticate&user=U&password=P  200 for a known user and
//        password, 401 with WWW-Authenticate for a known user with another
//        or no password, 403 for anyone else
//   GET  ?PayloadConstraints                  the constraints document set
//   GET  ?VersionInfo                         the version document set
//   POST an XLS request                       the answer set for its method
//        name when its header carries a known user's credentials; the
//        refused-credentials fault when it carries others; a client fault
//        for a known user's unknown method or a request without header.
// Answers are XML with the content type text/xml and status 200, faults
// included, as the location-services server sends them.

#include "TestServers.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qx::test {

class LocationServer {
public:
  static constexpr const char* DeniedCode = "soapenv:10007.msg.peer.site.denied";

  LocationServer();

  // The service URL: "http://127.0.0.1:port/ols".
  std::wstring ServiceUrl() const { return m_http.WUrl("/ols"); }
  TestHttpServer& Http() { return m_http; }

  void AddUser(const std::string& user, const std::string& password);
  // The answer to posted requests whose methodName is `method`.
  void AnswerMethod(const std::string& method, const std::string& document);
  void SetPayloadConstraints(const std::string& document);
  void SetVersionInfo(const std::string& document);

  // An envelope whose body holds an XLS element with `xlsContent` inside.
  static std::string XlsAnswer(const std::string& xlsContent);
  // An envelope whose body holds a fault with these children (none when
  // nullopt).
  static std::string FaultAnswer(const std::optional<std::string>& faultCode,
                                 const std::optional<std::string>& faultString);

private:
  void Publish();

  TestHttpServer m_http;
  std::vector<std::pair<std::string, std::string>> m_users;
  std::vector<std::pair<std::string, std::string>> m_methods;
  std::optional<std::string> m_constraints;
  std::optional<std::string> m_versionInfo;
};

} // namespace qx::test
