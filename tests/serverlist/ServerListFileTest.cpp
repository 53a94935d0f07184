// Opening list files: missing, foreign, corrupt and hand-written ones, and
// the pass phrase setting.

#include "ServerListFixture.h"

#include <quorvex/utility/Tovek.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The file is read again from the source tree on each call. A missing file gives an empty string.
std::string HandWritten() {
  std::ifstream in(QX_TEST_SOURCE_DIR "/serverlist/data/handwritten_geocode.xml");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A missing file opens as an empty list, and no file exists until Save. Save writes a document
// element with version 1.0 and no children, which reopens under the same root name.
TEST_F(ServerListFixture, NewListOnMissingFileIsEmptyUntilSaved) {
  ListPtr list = Open("new.xml", L"WMSServers");
  ASSERT_TRUE(list);
  EXPECT_FALSE(Exists("new.xml"));
  ASSERT_TRUE(list->Save());
  EXPECT_EQ(TextAt("new.xml", L"@version"), L"1.0");
  EXPECT_TRUE(ChildNames("new.xml", L"").empty());
  EXPECT_TRUE(Open("new.xml", L"WMSServers"));
}

// Open must fail for each of these files and leave its bytes unchanged. The root name is compared
// with case, unlike server keys.
TEST_F(ServerListFixture, FilesThatAreNoListOfThisKindAreLeftUntouched) {
  const struct {
    const char* label;
    std::string content;
  } cases[] = {
      {"not well-formed", "<Servers version=\"1.0\"><Server><HTTP>x</HTTP></Servers>"},
      {"not XML at all", "HTTP=http://a\n"},
      {"another document element", "<Other version=\"1.0\"/>"},
      {"document element differing in case", "<servers version=\"1.0\"/>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    WriteFile("foreign.xml", c.content);
    EXPECT_FALSE(Open("foreign.xml", L"Servers"));
    EXPECT_EQ(ReadFile("foreign.xml"), c.content);
  }
}

TEST_F(ServerListFixture, BadOpeningArgumentsGiveNoList) {
  EXPECT_FALSE(WebServerList::Create(nullptr, L"Servers", false, false));
  EXPECT_FALSE(WebServerList::Create(L"", L"Servers", false, false));
  EXPECT_FALSE(WebServerList::Create(PathOf("x.xml").c_str(), nullptr, false, false));
}

// A report set before opening survives the open. Opening a missing file adds no report of its own,
// so the count is 1 here and 0 after clearing.
TEST_F(ServerListFixture, OpeningOnMissingFileKeepsTheHostsEarlierReports) {
  Tovek::SetError(Tovek::ErrorLevelError, L"earlier ^0", GUID{}, 99, L"report", nullptr);
  ASSERT_TRUE(Open("missing.xml"));
  ASSERT_EQ(ErrorCount(), 1u);
  EXPECT_EQ(LastErrorCode(), 99);
  Tovek::ClearErrors();
  ASSERT_TRUE(Open("missing.xml"));
  EXPECT_EQ(ErrorCount(), 0u);
}

TEST_F(ServerListFixture, HandWrittenFileOpensAndReads) {
  WriteFile("geo.xml", HandWritten());
  ListPtr list = Open("geo.xml", L"GeocodeServers", true, false);
  ASSERT_TRUE(list);

  RecordPtr first = GetDefault(*list);
  ASSERT_TRUE(first);
  EXPECT_STREQ(first->GetServerUrl(), L"https://geo.example/ls");
  EXPECT_STREQ(first->GetDescription(), L"Locations");
  EXPECT_STREQ(first->GetUserID(), L"ada");
  EXPECT_STREQ(first->GetPassword(), L"hunter2");
  EXPECT_EQ(first->GetTimeouts()->Connect, -1); // -5 in the file
  EXPECT_EQ(first->GetTimeouts()->Send, -1);
  EXPECT_EQ(first->GetTimeouts()->Receive, 60);
  EXPECT_EQ(first->GetGeocodeService(), 2);
  EXPECT_STREQ(first->GetGeocodeServiceName(), L"Streets");
  EXPECT_TRUE(first->GetOverrideCoordinateOrder());
  EXPECT_STREQ(first->GetTokenUrl(), L"");

  RecordPtr token = GetServer(*list, L"https://TOKEN.example/ls", L"whoever");
  ASSERT_TRUE(token);
  EXPECT_STREQ(token->GetPassword(), L"opensesame"); // no encryption attribute: as it stands
  EXPECT_EQ(token->GetTimeouts()->Connect, -1);      // "abc"
  EXPECT_EQ(token->GetTimeouts()->Send, 7);          // 7.9 truncated
  EXPECT_EQ(token->GetPixelLimits()->Width, -1);
  EXPECT_EQ(token->GetPixelLimits()->Height, 512);
  EXPECT_STREQ(token->GetTokenUrl(), L"https://token.example/issue");

  // Entries that cannot be read fail once each; the walk then moves on.
  std::vector<std::wstring> walk;
  WebServerInfo* raw = nullptr;
  bool more = list->GetFirstServer(&raw);
  // Six calls are made. An entry that cannot be read makes its call return false once, and the
  // next call goes on to the following entry. "-" marks each false call.
  for (int call = 0; call < 6; ++call) {
    RecordPtr record(raw);
    walk.push_back(more ? record->GetServerUrl() : L"-");
    more = list->GetNextServer(&raw);
  }
  EXPECT_EQ(walk, (std::vector<std::wstring>{L"https://geo.example/ls", L"https://token.example/ls",
                                             L"-", L"-", L"https://later.example/ls", L"-"}));

  // The user ID matches ignoring case.
  RecordPtr later = GetServer(*list, L"https://later.example/ls", L"BOB");
  ASSERT_TRUE(later);
  EXPECT_STREQ(later->GetPassword(), L"Tr0ub4dor&3");
  // An entry that failed to read cannot be found by lookup either.
  EXPECT_FALSE(GetServer(*list, L"https://broken.example/bad-service", nullptr));
}

TEST_F(ServerListFixture, EntryWithoutGeocodeServiceReadsOnlyInOtherLists) {
  WriteFile("plain.xml", "<Servers><Server><HTTP>http://a</HTTP><Description>A</Description>"
                         "<WFSVersion>x</WFSVersion></Server></Servers>");
  // This entry is read only when the list is opened with both flags false.
  EXPECT_FALSE(GetServer(*Open("plain.xml", L"Servers", true, false), L"http://a", nullptr));
  EXPECT_FALSE(GetServer(*Open("plain.xml", L"Servers", false, true), L"http://a", nullptr));
  EXPECT_TRUE(GetServer(*Open("plain.xml", L"Servers", false, false), L"http://a", nullptr));
}

TEST_F(ServerListFixture, PassPhraseAppliesToListsOpenedAfterwards) {
  // Only a 16-character pass phrase is accepted. The phrase applies to lists opened after it is
  // set.
  EXPECT_FALSE(QXSetServerListPassPhrase("0123456789ABCDE"));
  EXPECT_FALSE(QXSetServerListPassPhrase("0123456789ABCDEF0"));
  ASSERT_TRUE(QXSetServerListPassPhrase("0123456789abcdef"));
  {
    // The block closes the list before its file is inspected.
    ListPtr list = Open("own.xml");
    ASSERT_TRUE(list);
    ASSERT_TRUE(list->AddWMSServer(L"http://a", L"A", L"u", L"Password1!", &NoTimeouts, NoLimits, 1,
                                   nullptr));
    ASSERT_TRUE(list->Save());
  }
  // The vector that tea_vectors.py prints for this key and password.
  EXPECT_EQ(TextAt("own.xml", L"Server/Password"),
            L"C713BC7F074230B00D7CF40E076C355EE132B4E2868C7FA6049FB9FE25A27A56523F4674730DE34A");
  EXPECT_STREQ(GetServer(*Open("own.xml"), L"http://a", L"u")->GetPassword(), L"Password1!");

  // Back to the built-in pass phrase, which every existing file uses.
  ASSERT_TRUE(QXSetServerListPassPhrase(nullptr));
  EXPECT_STRNE(GetServer(*Open("own.xml"), L"http://a", L"u")->GetPassword(), L"Password1!");
  WriteFile("geo.xml", HandWritten());
  EXPECT_STREQ(GetDefault(*Open("geo.xml", L"GeocodeServers", true, false))->GetPassword(),
               L"hunter2");
}

TEST_F(ServerListFixture, CipherTextThatDoesNotDecryptIsKeptAsItStands) {
  // "ABCDEF" is six digits, not a whole 16-digit group, and Decrypt refuses partial groups. The
  // text is therefore kept exactly as written.
  WriteFile("odd.xml", "<Servers><Server><HTTP>http://a</HTTP><Description>A</Description>"
                       "<Password encryption=\"1\">ABCDEF</Password></Server></Servers>");
  RecordPtr record = GetServer(*Open("odd.xml"), L"http://a", nullptr);
  ASSERT_TRUE(record);
  EXPECT_STREQ(record->GetPassword(), L"ABCDEF");
}

} // namespace
