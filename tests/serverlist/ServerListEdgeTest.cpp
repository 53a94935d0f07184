// Keys, duplicates, passwords, time-outs, defaults and iteration of a list.

#include "ServerListFixture.h"

#include "frame/ErrorMessages.h"

#include <quorvex/utility/Tovek.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// The duplicate report's text must equal this message exactly.
constexpr const wchar_t* Duplicate = qx::msg::DuplicateServer;

// Each test starts from list.xml, opened with root Servers and both flags true. Add fills in no
// timeouts, method 1, no token and description "d".
class ServerListEdges : public ServerListFixture {
protected:
  void SetUp() override {
    ServerListFixture::SetUp();
    list = Open("list.xml", L"Servers", true, true);
    ASSERT_TRUE(list);
  }
  void TearDown() override {
    list.reset();
    ServerListFixture::TearDown();
  }
  bool Add(const wchar_t* url, const wchar_t* user, const wchar_t* password = nullptr,
           const WebTimeouts& t = NoTimeouts, int method = 1, const wchar_t* token = nullptr,
           const wchar_t* description = L"d") {
    return list->AddServer(url, description, user, password, &t, NoLimits, 0, nullptr, method, 0,
                           token);
  }
  // The list is saved first so that the file matches it. The result is the child element names
  // found at xpath; an empty xpath gives the document element's children.
  std::vector<std::wstring> SavedElements(const wchar_t* xpath = L"Server") {
    EXPECT_TRUE(list->Save());
    return ChildNames("list.xml", xpath);
  }
  ListPtr list;
};

// Keys compare URL and user ID ignoring case. A null user ID and "" are the same key, and an entry
// with a TokenUrl is keyed by URL alone. ContainsServer and GetServer must agree for every case.
// Adding again fails exactly when the key is already present, and each such failure adds one
// report with code 7.
TEST_F(ServerListEdges, KeysCompareWithoutCaseAndDuplicatesAreReported) {
  ASSERT_TRUE(Add(L"http://Host/wms", L"Ada"));
  ASSERT_TRUE(Add(L"http://host/wfs", nullptr));
  ASSERT_TRUE(Add(L"http://token/x", L"Ada", nullptr, NoTimeouts, 1, L"http://token/issue"));
  ASSERT_EQ(ErrorCount(), 0u);

  const struct {
    const wchar_t* url;
    const wchar_t* user;
    bool contained;
  } cases[] = {
      {L"http://host/WMS", L"ADA", true}, // both differ in case only
      {L"http://host/wms", L"Bob", false},  {L"http://host/wms", nullptr, false},
      {L"http://host/wfs", nullptr, true}, // no UserID element: the empty user ID
      {L"http://host/wfs", L"", true},      {L"http://host/wfs", L"Ada", false},
      {L"http://token/x", L"anyone", true}, // a TokenUrl entry is keyed by URL alone
      {L"http://token/x", nullptr, true},   {nullptr, L"Ada", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << (c.url ? c.url : L"(null)") << " " << (c.user ? c.user : L"(null)"));
    EXPECT_EQ(list->ContainsServer(c.url, c.user), c.contained);
    EXPECT_EQ(GetServer(*list, c.url, c.user) != nullptr, c.contained);
    // A null URL is not passed to Add, because AddServer refuses it without any report.
    if (!c.url) continue;
    const std::size_t before = ErrorCount();
    EXPECT_EQ(Add(c.url, c.user, L"pw"), !c.contained);
    if (c.contained) {
      EXPECT_EQ(ErrorCount(), before + 1);
      EXPECT_EQ(LastErrorCode(), 7);
      EXPECT_EQ(LastErrorText(), Duplicate); // carries no password
    } else {
      EXPECT_EQ(ErrorCount(), before);
    }
  }
}

TEST_F(ServerListEdges, LookupsFollowEveryChangeOfTheOpenList) {
  ASSERT_TRUE(Add(L"http://a", L"u"));
  ASSERT_TRUE(Add(L"http://b", L"u"));
  RecordPtr a = GetServer(*list, L"http://A", L"U");
  ASSERT_TRUE(a);

  struct Step {
    const char* label;
    std::function<bool()> change;
    std::vector<std::pair<std::wstring, std::wstring>> found, missing;
  };
  const Step steps[] = {
      {"added", [&] { return Add(L"http://c", L"v"); }, {{L"http://C", L"V"}}, {}},
      {"URL changed",
       [&] { return a->SetServerUrl(L"http://moved"); },
       {{L"http://moved", L"u"}},
       {{L"http://a", L"u"}}},
      {"user ID changed",
       [&] { return a->SetUserID(L"w"); },
       {{L"http://moved", L"W"}},
       {{L"http://moved", L"u"}}},
      {"token URL set",
       [&] { return a->SetTokenUrl(L"http://issue"); },
       {{L"http://moved", L"anyone"}},
       {}},
      {"same key again", [&] { return Add(L"http://a", L"u"); }, {{L"http://a", L"u"}}, {}},
      {"removed",
       [&] { return list->RemoveServer(a.get()); },
       {{L"http://a", L"u"}, {L"http://b", L"u"}},
       {{L"http://moved", L"w"}}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.label);
    ASSERT_TRUE(step.change());
    // The found keys differ in case from the stored ones, so the URL check ignores case.
    for (const auto& [url, user] : step.found) {
      RecordPtr record = GetServer(*list, url.c_str(), user.c_str());
      ASSERT_TRUE(record) << url;
      EXPECT_TRUE(Tovek::striequ(record->GetServerUrl(), url.c_str()));
    }
    for (const auto& [url, user] : step.missing)
      EXPECT_FALSE(list->ContainsServer(url.c_str(), user.c_str())) << url;
  }
}

// A null URL, description, timeouts pointer or info pointer is refused with no report and leaves
// nothing to save.
TEST_F(ServerListEdges, MissingArgumentsAreRefusedWithoutReport) {
  const WebTimeouts t = NoTimeouts;
  EXPECT_FALSE(list->AddServer(nullptr, L"d", L"u", L"p", &t, NoLimits, 0, nullptr, 1, 0, nullptr));
  EXPECT_FALSE(
      list->AddServer(L"http://a", nullptr, L"u", L"p", &t, NoLimits, 0, nullptr, 1, 0, nullptr));
  EXPECT_FALSE(
      list->AddServer(L"http://a", L"d", L"u", L"p", nullptr, NoLimits, 0, nullptr, 1, 0, nullptr));
  EXPECT_FALSE(list->AddServerFromInfo(nullptr, 1));
  EXPECT_EQ(ErrorCount(), 0u);
  EXPECT_TRUE(SavedElements(L"").empty());
}

// Cipher lengths follow 16 digits per two characters: "hunter2" has 7 characters and gives 64
// digits, a 9-character password gives 80, and "x" gives 16. Whatever method is passed, including
// 0 and 7, the saved element is marked encryption="1". An empty or null password writes no
// Password element at all.
TEST_F(ServerListEdges, PasswordsAreNeverWrittenInClear) {
  const struct {
    const wchar_t* url;
    const wchar_t* password;
    int method;
    std::size_t cipherLength; // 0: no Password element
  } cases[] = {
      {L"http://empty", L"", 1, 0},        {L"http://null", nullptr, 1, 0},
      {L"http://m1", L"hunter2", 1, 64},   {L"http://m0", L"plainpass", 0, 80},
      {L"http://m7", L"otherpass", 7, 80}, {L"http://one", L"x", 1, 16},
  };
  for (const auto& c : cases)
    ASSERT_TRUE(Add(c.url, L"u", c.password, NoTimeouts, c.method));
  ASSERT_TRUE(list->Save());

  const std::string file = ReadFile("list.xml");
  for (const char* secret : {"hunter2", "plainpass", "otherpass"})
    EXPECT_EQ(file.find(secret), std::string::npos) << secret;

  int index = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.url);
    // XPath positions count from 1 and follow the order in which servers were added.
    const std::wstring server = L"Server[" + std::to_wstring(index++) + L"]";
    const std::wstring cipher = TextAt("list.xml", (server + L"/Password").c_str());
    if (c.cipherLength == 0) {
      EXPECT_EQ(cipher, L"<none>");
      continue;
    }
    EXPECT_EQ(cipher.size(), c.cipherLength);
    EXPECT_EQ(TextAt("list.xml", (server + L"/Password/@encryption").c_str()), L"1");
    // Reopening reads the file again, so the password must come back through decryption rather
    // than from memory.
    ListPtr reopened = Open("list.xml", L"Servers", true, true);
    ASSERT_TRUE(reopened);
    RecordPtr record = GetServer(*reopened, c.url, L"u");
    ASSERT_TRUE(record);
    EXPECT_STREQ(record->GetPassword(), c.password);
  }
}

TEST_F(ServerListEdges, TimeoutsWriteOnlyTheValuesThatAreSet) {
  const struct {
    WebTimeouts timeouts;
    // A value of -1 means unset. Each value that is set, 0 included, writes its own child, in the
    // order Connect, Receive, Send. When all three are unset, no Timeouts element is written.
    std::vector<std::wstring> children; // empty: no Timeouts element
  } cases[] = {
      {{-1, 30, -1}, {L"Send"}},
      {{-1, -1, -1}, {}},
      {{0, -1, 5}, {L"Connect", L"Receive"}},
      {{1, 2, 3}, {L"Connect", L"Receive", L"Send"}},
  };
  int index = 0;
  for (const auto& c : cases)
    ASSERT_TRUE(
        Add((L"http://t" + std::to_wstring(index++)).c_str(), nullptr, nullptr, c.timeouts));
  ASSERT_TRUE(list->Save());
  index = 0;
  for (const auto& c : cases) {
    const std::wstring server = L"Server[" + std::to_wstring(++index) + L"]";
    EXPECT_EQ(ChildNames("list.xml", (server + L"/Timeouts").c_str()), c.children) << index;
    const std::vector<std::wstring> elements = ChildNames("list.xml", server.c_str());
    EXPECT_EQ(std::count(elements.begin(), elements.end(), L"Timeouts"),
              c.children.empty() ? 0 : 1);
    // The servers were added with a null user, and "" finds them. The record returns every value
    // as given, -1 included.
    RecordPtr record = GetServer(*list, (L"http://t" + std::to_wstring(index - 1)).c_str(), L"");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->GetTimeouts()->Connect, c.timeouts.Connect);
    EXPECT_EQ(record->GetTimeouts()->Send, c.timeouts.Send);
    EXPECT_EQ(record->GetTimeouts()->Receive, c.timeouts.Receive);
  }
}

// No server is the default until one is set, and setting b takes the mark from a. Only Server[2]
// is saved with a Default child, as its last element.
TEST_F(ServerListEdges, DefaultServer) {
  ASSERT_TRUE(Add(L"http://a", L"u"));
  ASSERT_TRUE(Add(L"http://b", L"u"));
  EXPECT_FALSE(GetDefault(*list));

  RecordPtr a = GetServer(*list, L"http://a", L"u");
  RecordPtr b = GetServer(*list, L"http://b", L"u");
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(list->SetDefaultServer(a.get()));
  ASSERT_TRUE(list->SetDefaultServer(b.get())); // moves the mark
  RecordPtr found = GetDefault(*list);
  ASSERT_TRUE(found);
  EXPECT_STREQ(found->GetServerUrl(), L"http://b");
  ASSERT_TRUE(list->Save());
  EXPECT_EQ(ChildNames("list.xml", L"Server[1]"),
            (std::vector<std::wstring>{L"HTTP", L"Description", L"UserID", L"GeocodeService",
                                       L"WFSVersion"}));
  EXPECT_EQ(ChildNames("list.xml", L"Server[2]").back(), L"Default");

  // A record that is not in the list: false, and the list keeps no default.
  WebServerInfo* raw = nullptr;
  // A created record is not in the list, so it cannot become the default. It also leaves b
  // unmarked and the list without a default.
  ASSERT_TRUE(list->CreateWMSServerInfo(&raw, false, L"http://elsewhere", L"d", L"u", nullptr,
                                        &NoTimeouts, NoLimits, nullptr));
  RecordPtr stranger(raw);
  EXPECT_FALSE(list->SetDefaultServer(stranger.get()));
  EXPECT_FALSE(GetDefault(*list));
  EXPECT_FALSE(list->SetDefaultServer(nullptr));
}

// Adding or removing a server after GetFirstServer ends the walk. GetNextServer then returns false
// and sets its output to null. A removed record stays readable, but removing it a second time
// fails.
TEST_F(ServerListEdges, IterationEndsWhenTheListChanges) {
  ASSERT_TRUE(Add(L"http://a", L"u"));
  ASSERT_TRUE(Add(L"http://b", L"u"));
  WebServerInfo* raw = nullptr;
  ASSERT_TRUE(list->GetFirstServer(&raw));
  RecordPtr first(raw);
  ASSERT_TRUE(Add(L"http://c", L"u"));
  EXPECT_FALSE(list->GetNextServer(&raw));
  EXPECT_EQ(raw, nullptr);

  ASSERT_TRUE(list->GetFirstServer(&raw));
  RecordPtr again(raw);
  ASSERT_TRUE(list->RemoveServer(first.get()));
  EXPECT_FALSE(list->GetNextServer(&raw));
  EXPECT_FALSE(list->ContainsServer(L"http://a", L"u"));
  EXPECT_FALSE(list->RemoveServer(first.get()));    // already gone
  EXPECT_STREQ(first->GetServerUrl(), L"http://a"); // the record stays usable

  ListPtr empty = Open("empty.xml");
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty->GetFirstServer(&raw));
  EXPECT_FALSE(empty->GetNextServer(&raw));
}

// A record from a Create method stays outside the list. Its pixel width is -1 and its WFS version
// is 0. AddServerFromInfo copies the password, service, name and timeouts, but not the override
// coordinate order. A null output pointer or null timeouts make Create fail.
TEST_F(ServerListEdges, RecordsFromCreateLeaveTheDocumentAlone) {
  WebServerInfo* raw = nullptr;
  const WebTimeouts t{1, 2, 3};
  ASSERT_TRUE(
      list->CreateGeocodeServerInfo(&raw, 2, L"Name", L"http://g", L"G", L"u", L"p", &t, nullptr));
  RecordPtr record(raw);
  EXPECT_FALSE(list->ContainsServer(L"http://g", L"u"));
  EXPECT_EQ(record->GetPixelLimits()->Width, -1);
  EXPECT_EQ(record->GetWFSVersion(), 0);
  EXPECT_STREQ(record->GetGeocodeServiceName(), L"Name");

  record->SetOverrideCoordinateOrder(true); // not in the list: false, but the record takes it
  EXPECT_TRUE(record->GetOverrideCoordinateOrder());
  ASSERT_TRUE(list->AddServerFromInfo(record.get(), 1));
  RecordPtr stored = GetServer(*list, L"http://g", L"u");
  ASSERT_TRUE(stored);
  EXPECT_STREQ(stored->GetPassword(), L"p");
  EXPECT_EQ(stored->GetGeocodeService(), 2);
  EXPECT_STREQ(stored->GetGeocodeServiceName(), L"Name");
  EXPECT_EQ(stored->GetTimeouts()->Send, 2);
  EXPECT_FALSE(stored->GetOverrideCoordinateOrder()); // not passed on

  EXPECT_FALSE(
      list->CreateWFSServerInfo(nullptr, 1, false, L"u", L"d", nullptr, nullptr, &t, nullptr));
  EXPECT_FALSE(
      list->CreateWFSServerInfo(&raw, 1, false, L"u", L"d", nullptr, nullptr, nullptr, nullptr));
}

} // namespace
