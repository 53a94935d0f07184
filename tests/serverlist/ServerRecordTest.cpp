// Records: setters that write through to their list's document, the update
// modes, and CanChangeKey.

#include "ServerListFixture.h"

#include <string>
#include <vector>

namespace {

// Each test starts with one entry added to a list opened with the geocode and wfs flags, plus a
// record for that entry.
class ServerRecords : public ServerListFixture {
protected:
  void SetUp() override {
    ServerListFixture::SetUp();
    list = Open("list.xml", L"Servers", geocode, wfs);
    ASSERT_TRUE(list);
    const WebTimeouts t{10, -1, 30};
    // The entry has user "ada" and password "pw", timeouts with Connect and Receive set, and
    // limits of 640 by 480.
    ASSERT_TRUE(list->AddServer(L"http://host/a", L"Alpha", L"ada", L"pw", &t, {640, 480}, 1,
                                nullptr, 1, 100, nullptr));
    record = GetServer(*list, L"http://host/a", L"ada");
    ASSERT_TRUE(record);
  }
  // The record and both list handles go before the base TearDown runs.
  void TearDown() override {
    record.reset();
    list.reset();
    ServerListFixture::TearDown();
  }
  // Each helper saves first, so the file reflects every change made so far.
  std::vector<std::wstring> Elements() {
    EXPECT_TRUE(list->Save());
    return ChildNames("list.xml", L"Server");
  }
  std::wstring Saved(const wchar_t* xpath) {
    EXPECT_TRUE(list->Save());
    return TextAt("list.xml", xpath);
  }
  // Reads the entry again from a reopened list.
  RecordPtr Reread(const wchar_t* url, const wchar_t* user) {
    EXPECT_TRUE(list->Save());
    // The reopened list is kept in a member, not a local, so it lives past this call together with
    // the record returned from it.
    reopened = Open("list.xml", L"Servers", geocode, wfs);
    return reopened ? GetServer(*reopened, url, user) : nullptr;
  }

  // SetUp and Reread both open with these flags, and a subclass changes them before SetUp.
  bool geocode = true;
  bool wfs = true;
  ListPtr list;
  ListPtr reopened;
  RecordPtr record;
};

TEST_F(ServerRecords, TextSettersWriteThrough) {
  EXPECT_TRUE(record->SetServerUrl(L"http://host/b"));
  EXPECT_TRUE(record->SetDescription(nullptr)); // stored and written as empty
  EXPECT_STREQ(record->GetDescription(), L"");
  EXPECT_EQ(Saved(L"Server/Description"), L"");
  // The entry is now found by the new URL and the empty description.
  EXPECT_TRUE(record->SetDescription(L"Beta"));
  // The second argument is 0, yet the saved password still carries encryption "1" and comes back
  // as "n3w".
  EXPECT_TRUE(record->SetPassword(L"n3w", 0));
  RecordPtr back = Reread(L"http://host/b", L"ada");
  ASSERT_TRUE(back);
  EXPECT_STREQ(back->GetDescription(), L"Beta");
  EXPECT_STREQ(back->GetPassword(), L"n3w");
  EXPECT_EQ(Saved(L"Server/Password/@encryption"), L"1");
  // The 3-character password is expected as 32 digits, against 64 for the 8-byte one in the list
  // tests.
  EXPECT_EQ(Saved(L"Server/Password").size(), 32u);
}

TEST_F(ServerRecords, ReplacedElementsMoveToTheEndAndEmptyTextsRemoveThem) {
  // The order as added; no Default element, since no default was set.
  const std::vector<std::wstring> added{L"HTTP",       L"Description", L"UserID",
                                        L"Password",   L"Timeouts",    L"GeocodeService",
                                        L"WFSVersion", L"PixelLimits"};
  ASSERT_EQ(Elements(), added);

  // The steps run in order on the same entry, so each expected list includes the effects of all
  // earlier steps.
  const struct {
    const char* label;
    bool (*change)(WebServerInfo&);
    std::vector<std::wstring> elements;
  } steps[] = {
      {"user ID replaced",
       [](WebServerInfo& r) { return r.SetUserID(L"bob"); },
       {L"HTTP", L"Description", L"Password", L"Timeouts", L"GeocodeService", L"WFSVersion",
        L"PixelLimits", L"UserID"}},
      {"time-outs rewritten",
       [](WebServerInfo& r) {
         // Rewriting the timeouts with only Send set moves Timeouts to the end, holding just Send.
         return r.SetTimeouts({-1, 5, -1});
       },
       {L"HTTP", L"Description", L"Password", L"GeocodeService", L"WFSVersion", L"PixelLimits",
        L"UserID", L"Timeouts"}},
      {"pixel limits removed",
       [](WebServerInfo& r) {
         // Limits of -1 for both remove PixelLimits entirely rather than moving it.
         return r.SetPixelLimits({-1, -1});
       },
       {L"HTTP", L"Description", L"Password", L"GeocodeService", L"WFSVersion", L"UserID",
        L"Timeouts"}},
      {"WFS version replaced",
       [](WebServerInfo& r) { return r.SetWFSVersion(200); },
       {L"HTTP", L"Description", L"Password", L"GeocodeService", L"UserID", L"Timeouts",
        L"WFSVersion"}},
      {"password removed",
       [](WebServerInfo& r) { return r.SetPassword(L"", 1); },
       {L"HTTP", L"Description", L"GeocodeService", L"UserID", L"Timeouts", L"WFSVersion"}},
      {"override written",
       [](WebServerInfo& r) { return r.SetOverrideCoordinateOrder(true); },
       {L"HTTP", L"Description", L"GeocodeService", L"UserID", L"Timeouts", L"WFSVersion",
        L"OverrideCoordinateOrder"}},
      {"user ID removed",
       [](WebServerInfo& r) { return r.SetUserID(nullptr); },
       {L"HTTP", L"Description", L"GeocodeService", L"Timeouts", L"WFSVersion",
        L"OverrideCoordinateOrder"}},
  };
  // SCOPED_TRACE tags any failure with the step's label.
  for (const auto& step : steps) {
    SCOPED_TRACE(step.label);
    EXPECT_TRUE(step.change(*record));
    EXPECT_EQ(Elements(), step.elements);
  }

  EXPECT_TRUE(list->ContainsServer(L"http://host/a", nullptr)); // empty user ID now
  // After SetUserID(nullptr), the entry is found under the empty user ID.
  RecordPtr back = Reread(L"http://host/a", L"");
  ASSERT_TRUE(back);
  EXPECT_STREQ(back->GetPassword(), L"");
  // Only Send survives, and PixelLimits reads back -1 after its element was removed.
  EXPECT_EQ(back->GetTimeouts()->Send, 5);
  EXPECT_EQ(back->GetTimeouts()->Connect, -1);
  EXPECT_EQ(back->GetPixelLimits()->Width, -1);
  EXPECT_EQ(back->GetWFSVersion(), 200);
  EXPECT_TRUE(back->GetOverrideCoordinateOrder());
}

TEST_F(ServerRecords, GeocodeServiceAndItsName) {
  // Service 1 with a name: the record keeps its old name; the list writes it.
  EXPECT_TRUE(record->SetGeocodeService(1, L"Ignored"));
  // Service 1 leaves the record's name as it was, empty here.
  EXPECT_STREQ(record->GetGeocodeServiceName(), L"");
  EXPECT_EQ(record->GetGeocodeService(), 1);
  // Service 2 with a name the entry does not hold yet: the element is made.
  EXPECT_TRUE(record->SetGeocodeService(2, L"Streets"));
  EXPECT_STREQ(record->GetGeocodeServiceName(), L"Streets");
  EXPECT_EQ(Saved(L"Server/GeocodeServiceName"), L"Streets");
  EXPECT_EQ(Saved(L"Server/GeocodeService"), L"2");
  // Another service with another name: the record keeps "Streets"; the list
  // writes the name it was given.
  EXPECT_TRUE(record->SetGeocodeService(3, L"Roads"));
  EXPECT_EQ(record->GetGeocodeService(), 3);
  EXPECT_STREQ(record->GetGeocodeServiceName(), L"Streets");
  EXPECT_EQ(Saved(L"Server/GeocodeServiceName"), L"Roads");
  // Service 2 and "Streets" are set again so record and file agree before the null-name case.
  EXPECT_TRUE(record->SetGeocodeService(2, L"Streets"));
  // Service 2 with a null name: the record's name is emptied, the file's kept.
  EXPECT_TRUE(record->SetGeocodeService(2, nullptr));
  EXPECT_STREQ(record->GetGeocodeServiceName(), L"");
  EXPECT_EQ(Saved(L"Server/GeocodeServiceName"), L"Streets");
}

TEST_F(ServerRecords, TokenUrlIsMadeWhenTheEntryHasNone) {
  // Until a token URL is set, another user ID does not match the entry.
  EXPECT_FALSE(list->ContainsServer(L"http://host/a", L"someone"));
  EXPECT_TRUE(record->SetTokenUrl(L"http://token/issue"));
  EXPECT_EQ(Saved(L"Server/TokenUrl"), L"http://token/issue");
  EXPECT_TRUE(list->ContainsServer(L"http://host/a", L"someone")); // keyed by URL alone now
  // The second call replaces the TokenUrl text instead of adding a second element.
  EXPECT_TRUE(record->SetTokenUrl(L"http://token/v2"));
  EXPECT_EQ(Saved(L"Server/TokenUrl"), L"http://token/v2");
}

TEST_F(ServerRecords, SettersOfARecordWithoutEntryFailButChangeTheRecord) {
  // Once its entry is removed, the record still holds its values. Each setter returns false but
  // stores the new value, and the saved file has no Server element left.
  ASSERT_TRUE(list->RemoveServer(record.get()));
  EXPECT_FALSE(record->SetDescription(L"x"));
  EXPECT_STREQ(record->GetDescription(), L"x");
  EXPECT_FALSE(record->SetTimeouts({1, 2, 3}));
  EXPECT_EQ(record->GetTimeouts()->Send, 2);
  EXPECT_FALSE(record->SetPassword(L"p", 1));
  EXPECT_STREQ(record->GetPassword(), L"p");
  EXPECT_TRUE(Elements().empty());
}

TEST_F(ServerRecords, CanChangeKey) {
  ASSERT_TRUE(list->AddServer(L"http://host/other", L"Other", L"eve", nullptr, &NoTimeouts,
                              NoLimits, 0, nullptr, 1, 0, nullptr));
  const struct {
    const wchar_t* url;
    const wchar_t* user;
    bool allowed;
  } cases[] = {
      {L"http://host/a", L"ada", true},  // its own key, though the list holds it
      {L"http://host/A", L"ada", false}, // not exactly its own: the list holds it
      {L"http://host/a", L"bob", true},  // free key
      {L"http://host/other", L"EVE", false},
      {L"http://host/other", L"ada", true},
      {nullptr, nullptr, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(record->CanChangeKey(c.url, c.user), c.allowed)
        << (c.url ? c.url : L"(null)") << " " << (c.user ? c.user : L"(null)");

  // With a token URL, its own URL is acceptable under any user ID.
  ASSERT_TRUE(list->AddServer(L"http://host/t", L"T", L"u", nullptr, &NoTimeouts, NoLimits, 0,
                              nullptr, 1, 0, L"http://token"));
  // The token entry was added with user "u", and a null user ID finds it.
  RecordPtr token = GetServer(*list, L"http://host/t", nullptr);
  ASSERT_TRUE(token);
  EXPECT_TRUE(token->CanChangeKey(L"http://host/t", L"anyone"));
  // The record without a token URL still cannot take the token entry's URL under any user ID.
  EXPECT_FALSE(record->CanChangeKey(L"http://host/t", L"anyone"));
}

class ServerRecordsPlainList : public ServerRecords {
protected:
  void SetUp() override {
    // The flags must change before the base SetUp, which opens the list with them.
    geocode = false;
    wfs = false;
    ServerRecords::SetUp();
  }
};

TEST_F(ServerRecordsPlainList, KindFieldsOfAnotherKindAreRefused) {
  // In a list without the geocode and wfs flags, these setters return false but still store the
  // values in the record.
  EXPECT_FALSE(record->SetGeocodeService(2, L"Name"));
  EXPECT_EQ(record->GetGeocodeService(), 2);
  EXPECT_STREQ(record->GetGeocodeServiceName(), L"Name");
  EXPECT_FALSE(record->SetWFSVersion(110));
  EXPECT_EQ(record->GetWFSVersion(), 110);
  // The entry was added with the same arguments as in the other fixture, yet here it gets no
  // GeocodeService or WFSVersion element.
  EXPECT_EQ(Elements(), (std::vector<std::wstring>{L"HTTP", L"Description", L"UserID", L"Password",
                                                   L"Timeouts", L"PixelLimits"}));
}

} // namespace
