// Version-information documents served by the local server, fetched through
// the transport and read.

#include "XlsTestSupport.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace xlstest;
using U = OrvantaXmlUtil;

constexpr std::int32_t kUntouched = -7;
// The service is expected untouched: the call runs once from each starting
// value, since no value outside the enumeration may be stored in it.
constexpr std::optional<U::ServiceType> kNoService;

std::string VersionDocument(const std::string& service, const std::string& version,
                            const std::string& root = "VersionInfo") {
  std::string document = "<?xml version=\"1.0\"?>\n<" + root;
  if (root.find(':') != std::string::npos) document += " xmlns:v=\"urn:version\"";
  return document + "><Service>" + service + "</Service><Version>" + version + "</Version></" +
         root + ">";
}

class VersionInfo : public LocationServerTest {};

TEST_F(VersionInfo, DocumentsAreReadAsTheServerSendsThem) {
  const struct {
    const char* name;
    std::string document;
    bool result;
    std::int32_t major;
    std::int32_t minor;
    std::optional<U::ServiceType> service;
  } cases[] = {
      {"Four", VersionDocument("LocationUtility", "4.0"), true, 4, 0, U::LocationUtility},
      {"FourPointZeroOne", VersionDocument("Route", "4.01"), true, 4, 1, U::Route},
      // The major version comes from the first three characters alone.
      {"Ten", VersionDocument("Route", "10.5"), true, 10, 5, U::Route},
      {"BelowFour", VersionDocument("LocationUtility", "3.9"), false, 3, 0, U::LocationUtility},
      {"LeadingBlank", VersionDocument("Route", " 5.2"), true, 5, 2, U::Route},
      // Too short: the major version is written, then the call fails.
      {"TooShort", VersionDocument("Route", "4"), false, 4, kUntouched, U::Route},
      {"LowerCaseService", VersionDocument("route", "4.0"), false, kUntouched, kUntouched,
       kNoService},
      {"UnknownService", VersionDocument("Geocode", "4.0"), false, kUntouched, kUntouched,
       kNoService},
      {"PrefixedRoot", VersionDocument("Route", "4.0", "v:VersionInfo"), false, kUntouched,
       kUntouched, kNoService},
      {"NoVersion", "<VersionInfo><Service>Route</Service></VersionInfo>", false, kUntouched,
       kUntouched, U::Route},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server->SetVersionInfo(c.document);
    const WebPtr web = Open();
    QXXmlDocument* raw = nullptr;
    ASSERT_TRUE(web->GetDocument(L"?VersionInfo", raw, nullptr, nullptr));
    const DocumentPtr document(raw);
    for (const U::ServiceType start : {U::LocationUtility, U::Route}) {
      U::VersionInfo version{kUntouched, kUntouched};
      U::ServiceType service = start;
      EXPECT_EQ(U::VersionInfoResponse(document.get(), version, service), c.result);
      EXPECT_EQ(version.major, c.major);
      EXPECT_EQ(version.minor, c.minor);
      EXPECT_EQ(service, c.service.value_or(start));
    }
  }
  U::VersionInfo version{kUntouched, kUntouched};
  U::ServiceType service = U::Route;
  EXPECT_FALSE(U::VersionInfoResponse(nullptr, version, service));
  EXPECT_EQ(U::Route, service);
  EXPECT_TRUE(Reports().empty());
}

} // namespace
