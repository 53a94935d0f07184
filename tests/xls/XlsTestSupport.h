#pragma once

// What the location-service tests share: documents from and to text, node
// ownership, the reports in the error list, and the local server.

#include "LocationServer.h"
#include "TestServers.h"

#include <quorvex/transport/WebCommunicate.h>
#include <quorvex/xls/OrvantaXmlUtil.h>
#include <quorvex/xmldoc/QXXmlDocument.h>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace xlstest {

inline constexpr const wchar_t* kSoapURI = L"http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr const wchar_t* kXlsURI = L"http://www.opengis.net/xls";
inline constexpr const wchar_t* kDeniedMessage =
    L"The Orvanta server failed to authenticate the specified User ID and Password.";

using DocumentPtr = std::unique_ptr<QXXmlDocument>;
using NodePtr = std::unique_ptr<QXXmlNode>;
using UtilPtr = std::unique_ptr<OrvantaXmlUtil>;

struct ReleaseWeb {
  void operator()(WebCommunicate* web) const {
    if (web) web->Release();
  }
};
using WebPtr = std::unique_ptr<WebCommunicate, ReleaseWeb>;

struct Report {
  int code;
  std::wstring text;
  bool operator==(const Report&) const = default;
};
void PrintTo(const Report& report, std::ostream* out);
std::vector<Report> Reports();
void ClearReports();

// A document read from `text` (through a file, as answers are read).
DocumentPtr Parse(const std::string& text);
// The bytes SaveFile writes for `document`.
std::string Saved(QXXmlDocument* document);
std::wstring NameOf(QXXmlNode* node);
std::wstring AttributeOf(QXXmlNode* node, const wchar_t* name);

// The local location-services server for a whole suite, with the user
// "ann" (password "s3cret") known, and an empty error list around every
// test.
class LocationServerTest : public ::testing::Test {
protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite() { server.reset(); }
  void SetUp() override {
    ClearReports();
    server->Http().ClearLog();
  }
  void TearDown() override { ClearReports(); }

  static WebPtr Open() {
    return WebPtr(WebCommunicate::Create(server->ServiceUrl().c_str(), nullptr, true));
  }

  static inline std::unique_ptr<qx::test::LocationServer> server;
};

} // namespace xlstest
