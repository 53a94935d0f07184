// The TokenKind of an entry in the list file: kept by a list that does not
// know it, read and written by one that does.

#include "LoginTestSupport.h"
#include "ServerProcess.h"

#include <quorvex/servers/WebServerList.h>

#include <fstream>

#include <gtest/gtest.h>

namespace qx::test {
namespace {

// The stream is a temporary, so the file is closed and flushed at the end of this statement,
// before any list opens it; a failure to open or write is not reported.
void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path) << text;
}

// The deleters end each object through its own Release rather than delete, so ListPtr and InfoPtr
// can hold what Create, GetFirstServer and GetServer hand out.
struct ListRelease {
  void operator()(WebServerList* list) const { list->Release(); }
};
struct InfoRelease {
  void operator()(WebServerInfo* info) const { info->Release(); }
};
using ListPtr = std::unique_ptr<WebServerList, ListRelease>;
using InfoPtr = std::unique_ptr<WebServerInfo, InfoRelease>;

// One entry carrying TokenKind and TokenScope, plus an element no list knows (SomethingNewer, with
// an attribute), to show that the save keeps content beyond the long-standing fields.
const char* const kListWithKind =
    "<?xml version=\"1.0\"?>\n"
    "<WMSServers version=\"1.0\">"
    "<Server><HTTP>https://maps.example.test/wms</HTTP><Description>Maps</Description>"
    "<UserID>map-client</UserID><TokenUrl>https://id.example.test/token</TokenUrl>"
    "<TokenKind>oauth2-client</TokenKind><TokenScope>maps.read</TokenScope>"
    "<SomethingNewer a=\"1\">kept too</SomethingNewer></Server>"
    "</WMSServers>\n";

// Each block releases its list and entry at its closing brace, so the file is read back only after
// the saved list is gone.
TEST(TokenKindListTest, AListKeepsTokenKindThroughChangesAndSaves) {
  const TempDir dir;
  const std::string file = dir.File("wms.xml");
  WriteFile(file, kListWithKind);
  {
    const ListPtr list(WebServerList::Create(Widen(file).c_str(), L"WMSServers", false, false));
    ASSERT_TRUE(list);
    WebServerInfo* raw = nullptr;
    ASSERT_TRUE(list->GetFirstServer(&raw));
    const InfoPtr info(raw);
    // The kind and scope are read through the free QX calls, not through members of the entry.
    EXPECT_STREQ(QXGetServerTokenKind(info.get()), L"oauth2-client");
    EXPECT_STREQ(QXGetServerTokenScope(info.get()), L"maps.read");
    // The entry's long-standing fields are changed; the list is saved.
    EXPECT_TRUE(info->SetDescription(L"Maps, renamed"));
    EXPECT_TRUE(info->SetTokenUrl(L"https://id.example.test/oauth2/token"));
    const WebTimeouts timeouts{5, 5, 5};
    EXPECT_TRUE(info->SetTimeouts(timeouts));
    ASSERT_TRUE(list->Save());
  }
  // The saved text must still hold the kind, the scope and the unknown element alongside the
  // renamed description.
  const std::string saved = ReadWholeFile(file);
  EXPECT_NE(saved.find("<TokenKind>oauth2-client</TokenKind>"), std::string::npos) << saved;
  EXPECT_NE(saved.find("<TokenScope>maps.read</TokenScope>"), std::string::npos);
  EXPECT_NE(saved.find("kept too</SomethingNewer>"), std::string::npos);
  EXPECT_NE(saved.find("Maps, renamed"), std::string::npos);
  {
    const ListPtr list(WebServerList::Create(Widen(file).c_str(), L"WMSServers", false, false));
    ASSERT_TRUE(list);
    WebServerInfo* raw = nullptr;
    // The entry is looked up by its URL, and the test expects the lookup to succeed with a user ID
    // that differs from the stored map-client.
    ASSERT_TRUE(list->GetServer(&raw, L"https://maps.example.test/wms", L"anyone"));
    const InfoPtr info(raw);
    EXPECT_STREQ(info->GetTokenUrl(), L"https://id.example.test/oauth2/token");
    EXPECT_STREQ(QXGetServerTokenKind(info.get()), L"oauth2-client");
    // Set anew, and removed.
    EXPECT_EQ(QXSetServerTokenKind(info.get(), L"form", nullptr, nullptr), 1);
    // An unknown kind is refused with 0, while the accepted call above it returns 1.
    EXPECT_EQ(QXSetServerTokenKind(info.get(), L"no-such-kind", nullptr, nullptr), 0);
    ASSERT_TRUE(list->Save());
  }
  // After this save the kind is the accepted "form", and no TokenScope is left in the file once
  // the kind has been set with null scope arguments.
  const std::string again = ReadWholeFile(file);
  EXPECT_NE(again.find("<TokenKind>form</TokenKind>"), std::string::npos) << again;
  EXPECT_EQ(again.find("TokenScope"), std::string::npos);
}

// Each case pairs a key kind with a user ID that is not a valid header or query name, or a token
// kind with no token URL; in every case the login is refused with 0.
TEST(TokenKindListTest, AChannelRefusesALoginItCannotUse) {
  const TempDir dir;
  const struct {
    const char* name;
    EntryFields fields;
  } cases[] = {
      {"a key kind whose user ID is no header name",
       {L"http://127.0.0.1:9/map", L"", L"bad name", L"k", L"key-header", L""}},
      {"a key kind whose user ID cannot be a query name",
       {L"http://127.0.0.1:9/map", L"", L"a&b", L"k", L"key-query", L""}},
      {"a token kind without a token URL",
       {L"http://127.0.0.1:9/map", L"", L"u", L"p", L"oauth2-client", L""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The entry is built from the case's fields, and its Record is what the channel is asked to
    // use.
    const ServerEntry entry(c.fields);
    const WebCommunicatePtr channel(WebCommunicate::Create(c.fields.url.c_str(), nullptr, false));
    ASSERT_TRUE(channel);
    EXPECT_EQ(QXUseServerLogin(channel.get(), entry.Record()), 0);
  }
  // A null channel with a null record is also refused, not dereferenced.
  EXPECT_EQ(QXUseServerLogin(nullptr, nullptr), 0);
}

} // namespace
} // namespace qx::test
