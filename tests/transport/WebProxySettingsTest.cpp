// The proxy configuration as stored, read back and applied to a session. That
// the session routes by it is shown through a real proxy in
// ProxyRoutingTest.cpp.

#include "TransportTestSupport.h"

#include "transport/WebProxySettingsImpl.h"

#include <quorvex/platform/Internet.h>

#include <gtest/gtest.h>

#include <array>

using qx::test::ProxySettingsPtr;

namespace {

// Reaches the applied proxy and bypass texts, which only the implementation exposes; the tests
// rely on Create handing back a WebProxySettingsImpl.
WebProxySettingsImpl& Impl(WebProxySettings* settings) {
  return *dynamic_cast<WebProxySettingsImpl*>(settings);
}

std::wstring BypassList(WebProxySettings* settings) {
  // The buffer starts zeroed, so the returned string ends at the first null even if the getter
  // writes nothing.
  std::array<wchar_t, 256> buffer{};
  settings->GetBypassList(buffer.data(), buffer.size());
  return buffer.data();
}

struct ApplyCase {
  const char* name;
  // Kept as an int and cast at the call, so the table can also list a value that is not one of the
  // named access types (2 below).
  int access;
  const wchar_t* server;
  unsigned short port;
  bool bypassLocal;
  const wchar_t* bypass;
  const wchar_t* proxyText;  // applied
  const wchar_t* bypassText; // applied
  const wchar_t* bypassList; // as GetBypassList gives it
};

// Worked case one: server and port join as "proxy.example:8080"; bypassLocal puts "<local>" first;
// the semicolon list is applied space-separated with empty entries dropped, and read back joined
// by ';' without the trailing empty entry. In "BlanksKeptInEntries" each ';' becomes one blank and
// the entries' own blanks stay, giving " a   b". For the direct and preconfigured types nothing is
// applied, yet the stored values still read back.
const ApplyCase kApplyCases[] = {
    {"ProxyWithLocalAndTwoEntries", 3, L"proxy.example", 8080, true, L"a.example;b.example;",
     L"proxy.example:8080", L"<local> a.example b.example", L"a.example;b.example"},
    {"EmptyEntriesDropped", 3, L"p", 3128, false, L";;only.example;", L"p:3128", L"only.example",
     L"only.example"},
    {"BlanksKeptInEntries", 3, L"p", 1, false, L" a ; b", L"p:1", L" a   b", L" a ; b"},
    {"NullServer", 3, nullptr, 8080, false, nullptr, L":8080", L"", L""},
    {"LocalOnly", 3, L"p", 80, true, L"", L"p:80", L"<local>", L""},
    {"DirectAppliesNoTexts", 1, L"p", 80, true, L"a;", L"", L"", L"a"},
    {"PreconfigAppliesNoTexts", 0, L"p", 80, true, L"a;", L"", L"", L"a"},
    {"UnknownTypeAppliedAsPreconfig", 2, L"p", 80, false, nullptr, L"", L"", L""},
};

class ProxyApply : public ::testing::TestWithParam<ApplyCase> {};

TEST_P(ProxyApply, StoresReadsBackAndApplies) {
  const auto& c = GetParam();
  CInternetSession session;
  ProxySettingsPtr settings(
      WebProxySettings::Create(&session, static_cast<WebProxySettings::eAccessType>(c.access),
                               c.server, c.port, c.bypassLocal, c.bypass));
  ASSERT_TRUE(settings);
  EXPECT_EQ(c.access, settings->GetAccessType());
  std::array<wchar_t, 64> server{};
  // GetProxyServer returns the buffer it was given.
  EXPECT_EQ(server.data(), settings->GetProxyServer(server.data(), server.size()));
  // A null server reads back as an empty string.
  EXPECT_EQ(std::wstring(c.server ? c.server : L""), server.data());
  EXPECT_EQ(c.port, settings->GetProxyPort());
  EXPECT_EQ(c.bypassLocal, settings->GetBypassLocal());
  EXPECT_EQ(c.bypassList, BypassList(settings.get()));
  // These are the texts actually handed to the session, as opposed to the stored values read
  // above.
  EXPECT_EQ(c.proxyText, Impl(settings.get()).ProxyText());
  EXPECT_EQ(c.bypassText, Impl(settings.get()).BypassText());

  // SetProxy stores and applies exactly as Create does.
  ProxySettingsPtr other(
      WebProxySettings::Create(&session, WebProxySettings::AccessDirect, L"x", 1, false, L"z;"));
  // The object starts from different values, so anything left over from Create would show in the
  // checks below.
  ASSERT_TRUE(other);
  EXPECT_TRUE(other->SetProxy(static_cast<WebProxySettings::eAccessType>(c.access), c.server,
                              c.port, c.bypassLocal, c.bypass));
  EXPECT_EQ(c.bypassList, BypassList(other.get()));
  EXPECT_EQ(c.proxyText, Impl(other.get()).ProxyText());
  EXPECT_EQ(c.bypassText, Impl(other.get()).BypassText());
}

// Each instance is named after its case, so a failure names the row.
INSTANTIATE_TEST_SUITE_P(Cases, ProxyApply, ::testing::ValuesIn(kApplyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Both getters cut to size minus one characters and still end the string: a 4-wide buffer gives
// "pro" and a 3-wide one gives "ab".
TEST(WebProxySettings, ServerNameIsCutToTheBuffer) {
  CInternetSession session;
  ProxySettingsPtr settings(WebProxySettings::Create(&session, WebProxySettings::AccessProxy,
                                                     L"proxyhost", 8080, false, nullptr));
  ASSERT_TRUE(settings);
  std::array<wchar_t, 4> small{};
  settings->GetProxyServer(small.data(), small.size());
  EXPECT_STREQ(L"pro", small.data());
  std::array<wchar_t, 3> list{};
  ASSERT_TRUE(settings->SetProxy(WebProxySettings::AccessProxy, L"p", 1, false, L"abc;def"));
  settings->GetBypassList(list.data(), list.size());
  EXPECT_STREQ(L"ab", list.data());
}

// Create gives null when there is no session to apply to.
TEST(WebProxySettings, NullSessionFails) {
  EXPECT_EQ(nullptr, WebProxySettings::Create(nullptr, WebProxySettings::AccessDirect, nullptr, 80,
                                              false, nullptr));
}

} // namespace
