// A list of each kind made on a missing file, filled, made default, saved,
// reopened and read back; the saved file's elements and their order.

#include "ServerListFixture.h"

#include <string>
#include <vector>

namespace {

// One list kind: the flags Open gets, the values its entry is added with, and the child elements
// the saved Server element should have, in order.
struct KindCase {
  const char* label;
  bool geocode;
  bool wfs;
  // what the entry holds
  int wfsVersion;
  int geocodeService;
  const wchar_t* serviceName;
  PixelLimits limits;
  const wchar_t* tokenUrl;
  std::vector<std::wstring> elements; // children of the saved Server element
};

// PixelLimits is expected only for the wms case, whose limits are set; the other cases use -1 for
// both and expect no such element, but each case expects Default last.
const KindCase Kinds[] = {
    {"wms",
     false,
     false,
     0,
     0,
     L"",
     {2048, 1536},
     L"",
     {L"HTTP", L"Description", L"UserID", L"Password", L"Timeouts", L"PixelLimits", L"Default"}},
    {"wfs",
     false,
     true,
     110,
     0,
     L"",
     {-1, -1},
     L"https://token.example/issue",
     {L"HTTP", L"Description", L"UserID", L"Password", L"Timeouts", L"WFSVersion", L"TokenUrl",
      L"Default"}},
    {"geocode",
     true,
     false,
     0,
     2,
     L"Streets",
     {-1, -1},
     L"",
     {L"HTTP", L"Description", L"UserID", L"Password", L"Timeouts", L"GeocodeService",
      L"GeocodeServiceName", L"Default"}},
};

class ServerListKinds : public ServerListFixture, public ::testing::WithParamInterface<KindCase> {};

// The geocode flag is checked before the wfs flag. All three kinds share the URL, description,
// user and password, and only the WMS call takes pixel limits.
bool Add(WebServerList& list, const KindCase& k, const WebTimeouts& timeouts) {
  const wchar_t* url = L"https://maps.example/service";
  if (k.geocode)
    return list.AddGeocodeServer(k.geocodeService, k.serviceName, url, L"Main server", L"Ada",
                                 L"s3cr\u00e9t!", &timeouts, 1, k.tokenUrl);
  if (k.wfs)
    return list.AddWFSServer(k.wfsVersion, url, L"Main server", L"Ada", L"s3cr\u00e9t!", &timeouts,
                             1, k.tokenUrl);
  return list.AddWMSServer(url, L"Main server", L"Ada", L"s3cr\u00e9t!", &timeouts, k.limits, 1,
                           k.tokenUrl);
}

TEST_P(ServerListKinds, SavedListReopensWithEveryField) {
  const KindCase& k = GetParam();
  const WebTimeouts timeouts{15, 20, 45};
  {
    ListPtr list = Open("list.xml", L"Servers", k.geocode, k.wfs);
    ASSERT_TRUE(list);
    ASSERT_TRUE(Add(*list, k, timeouts));
    RecordPtr record = GetServer(*list, L"HTTPS://MAPS.EXAMPLE/SERVICE", L"ada");
    ASSERT_TRUE(record);
    ASSERT_TRUE(list->SetDefaultServer(record.get()));
    EXPECT_FALSE(Exists("list.xml"));
    record.reset();
    ASSERT_TRUE(list->Save());
  }

  // A fresh list reads back the saved file. The first list was released when the inner block
  // closed.
  ListPtr list = Open("list.xml", L"Servers", k.geocode, k.wfs);
  ASSERT_TRUE(list);
  RecordPtr record = GetDefault(*list);
  ASSERT_TRUE(record);
  EXPECT_STREQ(record->GetServerUrl(), L"https://maps.example/service");
  EXPECT_STREQ(record->GetDescription(), L"Main server");
  EXPECT_STREQ(record->GetUserID(), L"Ada");
  EXPECT_STREQ(record->GetPassword(), L"s3cr\u00e9t!");
  EXPECT_EQ(record->GetTimeouts()->Connect, 15);
  EXPECT_EQ(record->GetTimeouts()->Send, 20);
  EXPECT_EQ(record->GetTimeouts()->Receive, 45);
  // For the wfs and geocode cases, limits of -1 are expected to come back as -1.
  EXPECT_EQ(record->GetPixelLimits()->Width, k.limits.Width);
  EXPECT_EQ(record->GetPixelLimits()->Height, k.limits.Height);
  EXPECT_EQ(record->GetGeocodeService(), k.geocodeService);
  EXPECT_STREQ(record->GetGeocodeServiceName(), k.serviceName);
  EXPECT_EQ(record->GetWFSVersion(), k.wfsVersion);
  EXPECT_STREQ(record->GetTokenUrl(), k.tokenUrl);
  EXPECT_FALSE(record->GetOverrideCoordinateOrder());

  // An empty path selects the document element itself, so this reads its version attribute and
  // then its children.
  EXPECT_EQ(TextAt("list.xml", L"@version"), L"1.0");
  EXPECT_EQ(ChildNames("list.xml", L""), std::vector<std::wstring>{L"Server"});
  EXPECT_EQ(ChildNames("list.xml", L"Server"), k.elements);
  // The timeouts were given as Connect, Send, Receive (15, 20, 45), yet the file is expected to
  // hold them as Connect, Receive, Send.
  EXPECT_EQ(ChildNames("list.xml", L"Server/Timeouts"),
            (std::vector<std::wstring>{L"Connect", L"Receive", L"Send"}));
  EXPECT_EQ(TextAt("list.xml", L"Server/Timeouts/Receive"), L"45");
  EXPECT_EQ(TextAt("list.xml", L"Server/Password/@encryption"), L"1");
  // "s3cr\u00e9t!" is 8 bytes of UTF-8: four blocks of 16 digits.
  const std::wstring cipher = TextAt("list.xml", L"Server/Password");
  EXPECT_EQ(cipher.size(), 64u);
  // Only upper-case hexadecimal digits are accepted.
  EXPECT_EQ(cipher.find_first_not_of(L"0123456789ABCDEF"), std::wstring::npos);
  if (k.limits.Width >= 0) {
    EXPECT_EQ(ChildNames("list.xml", L"Server/PixelLimits"),
              (std::vector<std::wstring>{L"Width", L"Height"}));
  }
}

// The empty prefix and the label make names such as "SavedListReopensWithEveryField/wms".
INSTANTIATE_TEST_SUITE_P(, ServerListKinds, ::testing::ValuesIn(Kinds),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(ServerListFixture, OneListWalksItsEntriesInFileOrder) {
  // With both flags set, one list holds entries of all three kinds.
  ListPtr list = Open("all.xml", L"AllServers", true, true);
  ASSERT_TRUE(list);
  const WebTimeouts t{-1, 30, -1};
  ASSERT_TRUE(list->AddWMSServer(L"http://a", L"A", nullptr, nullptr, &t, {800, -1}, 1, nullptr));
  ASSERT_TRUE(list->AddWFSServer(200, L"http://b", L"B", L"u", L"p", &t, 1, nullptr));
  ASSERT_TRUE(list->AddGeocodeServer(1, L"ignored", L"http://c", L"C", L"u", L"p", &t, 1, nullptr));

  std::vector<std::wstring> urls;
  WebServerInfo* raw = nullptr;
  for (bool more = list->GetFirstServer(&raw); more; more = list->GetNextServer(&raw)) {
    RecordPtr record(raw);
    urls.push_back(record->GetServerUrl());
  }
  EXPECT_EQ(raw, nullptr);
  EXPECT_EQ(urls, (std::vector<std::wstring>{L"http://a", L"http://b", L"http://c"}));

  RecordPtr c = GetServer(*list, L"http://c", L"U");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->GetGeocodeService(), 1);
  EXPECT_STREQ(c->GetGeocodeServiceName(), L""); // written only for service 2
  // An entry added with a null user ID is found with a null user ID.
  RecordPtr a = GetServer(*list, L"http://a", nullptr);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->GetPixelLimits()->Width, 800);
  EXPECT_EQ(a->GetPixelLimits()->Height, -1);
  EXPECT_EQ(a->GetTimeouts()->Send, 30);
  EXPECT_EQ(a->GetTimeouts()->Connect, -1);

  ASSERT_TRUE(list->Save());
  // Server[1] is the first, WMS entry. It has no UserID or Password (both null), and no Default
  // because none was set. It still gets GeocodeService and WFSVersion, since the list has both
  // flags.
  EXPECT_EQ(ChildNames("all.xml", L"Server[1]"),
            (std::vector<std::wstring>{L"HTTP", L"Description", L"Timeouts", L"GeocodeService",
                                       L"WFSVersion", L"PixelLimits"}));
  // Only the set timeout and the set pixel limit become elements.
  EXPECT_EQ(ChildNames("all.xml", L"Server[1]/Timeouts"), std::vector<std::wstring>{L"Send"});
  EXPECT_EQ(ChildNames("all.xml", L"Server[1]/PixelLimits"), std::vector<std::wstring>{L"Width"});
}

} // namespace
