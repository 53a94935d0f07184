/*
 * Tests the process-wide error list reached through Tovek::cErrorSystem::Instance. SetError files
 * a report with level, a message holding ^0 and ^1 placeholders, the source id, a code and two
 * arguments; the list composes the text and keeps reports in filing order. ReportToCallback hands
 * out texts only and keeps the reports, while Retrieve hands out every field and can clear what it
 * handed over. Because the list is one shared object, the fixture clears it and the recording
 * globals before each test and clears it again after. Later tests file from inside callbacks and
 * from several threads to pin down ordering and hand-over.
 */
#include <quorvex/utility/Tovek.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// A fixed source id that Retrieve must hand back unchanged.
const GUID kSource = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};

// What a callback saw; the callbacks are plain functions, so they record here.
struct Seen {
  GUID source{};
  int code = 0;
  std::wstring text;
  // The length Retrieve passes beside the text; 15 for "load failed (5)".
  unsigned int textLength = 0;
  std::wstring message;
  unsigned int level = 0;
};
// Plain globals, since callbacks are function pointers without context; only the single-threaded
// tests record here.
std::vector<std::wstring> gTexts;
std::vector<Seen> gSeen;

void CollectText(const wchar_t* text) {
  gTexts.emplace_back(text);
}

// The pointed-to texts are copied into the record before the references are changed below.
void CollectReport(const GUID& source, int& code, const wchar_t*& text, unsigned int& textLength,
                   const wchar_t*& message, unsigned int& level) {
  gSeen.push_back({source, code, text, textLength, message, level});
  // Changes made through the references must not reach the list.
  code = -1;
  text = L"changed";
  level = 0;
}

class ErrorSystemTest : public testing::Test {
protected:
  void SetUp() override {
    // Clears first, since reports filed by an earlier test would otherwise still be in the list.
    Tovek::ClearErrors();
    gTexts.clear();
    gSeen.clear();
  }
  void TearDown() override { Tovek::ClearErrors(); }

  static Tovek::cErrorSystem& System() { return *Tovek::cErrorSystem::Instance(); }
  // Files at error level under kSource; arguments left null are composed as empty text.
  static void File(int code, const wchar_t* message, const wchar_t* arg0 = nullptr,
                   const wchar_t* arg1 = nullptr) {
    Tovek::SetError(Tovek::ErrorLevelError, message, kSource, code, arg0, arg1);
  }
};

struct ComposeCase {
  const char* name;
  const wchar_t* message;
  const wchar_t* arg0;
  const wchar_t* arg1;
  const wchar_t* text;
};

// Worked cases: "^1 before ^0" with "zero" and "one" gives "one before zero". A substituted
// argument is not scanned again, so "^1" passed as arg0 stays literal. A caret not followed by 0
// or 1 stays, and in "^^0" the first caret stays while "^0" is replaced. A null message composes
// to an empty text.
const ComposeCase kComposeCases[] = {
    {"NoPlaceholder", L"Server busy", L"x", L"y", L"Server busy"},
    {"Both", L"Cannot open ^0: ^1", L"a.xml", L"denied", L"Cannot open a.xml: denied"},
    {"Reversed", L"^1 before ^0", L"zero", L"one", L"one before zero"},
    {"Repeated", L"^0/^0/^1", L"a", L"b", L"a/a/b"},
    {"NullArguments", L"[^0][^1]", nullptr, nullptr, L"[][]"},
    {"ArgumentNotRescanned", L"^0 and ^1", L"^1", L"x", L"^1 and x"},
    {"OtherCaretsKept", L"^2 ^ ^^0 ^", L"a", nullptr, L"^2 ^ ^a ^"},
    {"OnlyPlaceholder", L"^0", L"whole text", nullptr, L"whole text"},
    {"NullMessage", nullptr, L"a", L"b", L""},
    // A report is read by people: a byte that is not UTF-8, carried as an
    // escape in a name or a server's text, shows as its Latin-1 character,
    // and any other surrogate as U+FFFD.
    {"EscapedBytesReadAsLatin1", L"Cannot open ^0: ^1",
     L"Stra\xDCDF"
     L"e_\xDC80.gml",
     L"Geb\xDCFC"
     L"hr",
     L"Cannot open Stra\u00DFe_\u0080.gml: Geb\u00FChr"},
    {"EscapeInTheMessage",
     L"f\xDCE4"
     L"llig ^0",
     L"\xD800x\xDFFF", nullptr, L"f\u00E4llig \uFFFDx\uFFFD"},
};

class ComposeTest : public ErrorSystemTest, public testing::WithParamInterface<ComposeCase> {};

// One report is filed, so its composed text is at index 0.
TEST_P(ComposeTest, FillsPlaceholders) {
  const ComposeCase& c = GetParam();
  File(3, c.message, c.arg0, c.arg1);
  ASSERT_EQ(System().Count(), 1u);
  EXPECT_EQ(System().Text(0), c.text);
}

INSTANTIATE_TEST_SUITE_P(Texts, ComposeTest, testing::ValuesIn(kComposeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ErrorSystemTest, InstanceIsOneObject) {
  ASSERT_NE(Tovek::cErrorSystem::Instance(), nullptr);
  EXPECT_EQ(Tovek::cErrorSystem::Instance(), Tovek::cErrorSystem::Instance());
}

TEST_F(ErrorSystemTest, ClearAndHave) {
  EXPECT_FALSE(Tovek::HaveErrors());
  File(1, L"one");
  File(2, L"two");
  EXPECT_TRUE(Tovek::HaveErrors());
  EXPECT_EQ(System().Count(), 2u);
  EXPECT_EQ(System().Code(0), 1);
  EXPECT_EQ(System().Code(1), 2);
  // Code and Text past the end give 0 and an empty string rather than failing.
  EXPECT_EQ(System().Code(2), 0);
  EXPECT_EQ(System().Text(2), L"");
  Tovek::ClearErrors();
  EXPECT_FALSE(Tovek::HaveErrors());
  EXPECT_EQ(System().Count(), 0u);
}

TEST_F(ErrorSystemTest, ReportToCallbackGivesTextsOldestFirstAndKeepsThem) {
  File(1, L"first ^0", L"A");
  File(2, L"second");
  System().ReportToCallback(CollectText);
  EXPECT_EQ(gTexts, (std::vector<std::wstring>{L"first A", L"second"}));
  EXPECT_EQ(System().Count(), 2u);
  // With no callback, nothing is handed out.
  System().ReportToCallback(nullptr); // ignored
}

TEST_F(ErrorSystemTest, RetrieveHandsOverEveryFieldAndIgnoresChanges) {
  Tovek::SetError(Tovek::ErrorLevelWarning, L"^0 failed (^1)", kSource, 7, L"load", L"5");
  // false keeps the report, so after the callback changed code, text and level through its
  // references the stored values can be checked as unchanged.
  System().Retrieve(CollectReport, false);
  ASSERT_EQ(gSeen.size(), 1u);
  EXPECT_EQ(gSeen[0].source, kSource);
  EXPECT_EQ(gSeen[0].code, 7);
  EXPECT_EQ(gSeen[0].text, L"load failed (5)");
  EXPECT_EQ(gSeen[0].textLength, 15u);
  EXPECT_EQ(gSeen[0].message, L"^0 failed (^1)");
  EXPECT_EQ(gSeen[0].level, static_cast<unsigned int>(Tovek::ErrorLevelWarning));
  ASSERT_EQ(System().Count(), 1u);
  EXPECT_EQ(System().Code(0), 7);
  EXPECT_EQ(System().Text(0), L"load failed (5)");
}

TEST_F(ErrorSystemTest, RetrieveWithClearRemovesReports) {
  File(1, L"one");
  File(2, L"two");
  // true removes what was handed over, so the list ends empty.
  System().Retrieve(CollectReport, true);
  ASSERT_EQ(gSeen.size(), 2u);
  EXPECT_EQ(gSeen[0].code, 1);
  EXPECT_EQ(gSeen[1].code, 2);
  EXPECT_FALSE(Tovek::HaveErrors());
}

// A callback may call back into the library: the list is not locked while
// callbacks run.
void FileWhileReporting(const wchar_t* text) {
  gTexts.emplace_back(text);
  // The cap stops the list growing if the walk also took up new reports; each of the two callbacks
  // adds one, giving four.
  if (Tovek::cErrorSystem::Instance()->Count() < 4)
    Tovek::SetError(Tovek::ErrorLevelError, L"filed in callback", kSource, 99);
}

void FileWhileRetrieving(const GUID&, int& code, const wchar_t*&, unsigned int&, const wchar_t*&,
                         unsigned int&) {
  // Files 100 plus the code it was handed, so reports 1 and 2 leave 101 and 102 behind.
  Tovek::SetError(Tovek::ErrorLevelError, L"filed in callback", kSource, 100 + code);
}

TEST_F(ErrorSystemTest, ReportCallbackMayFileReports) {
  File(1, L"one");
  File(2, L"two");
  System().ReportToCallback(FileWhileReporting);
  // Only the reports present when the walk began are handed over.
  EXPECT_EQ(gTexts, (std::vector<std::wstring>{L"one", L"two"}));
  EXPECT_EQ(System().Count(), 4u);
}

TEST_F(ErrorSystemTest, RetrieveWithClearKeepsReportsFiledMeanwhile) {
  File(1, L"one");
  File(2, L"two");
  System().Retrieve(FileWhileRetrieving, true);
  // Clearing removes only the two reports handed over; the two filed during the walk remain in
  // filing order.
  ASSERT_EQ(System().Count(), 2u);
  EXPECT_EQ(System().Code(0), 101);
  EXPECT_EQ(System().Code(1), 102);
}

void ClearWhileRetrieving(const GUID&, int& code, const wchar_t*&, unsigned int&, const wchar_t*&,
                          unsigned int&) {
  // On the first report the whole list is cleared and code 50 filed; afterwards only 50 may be
  // left.
  if (code == 1) {
    Tovek::ClearErrors();
    Tovek::SetError(Tovek::ErrorLevelError, L"after clear", kSource, 50);
  }
}

TEST_F(ErrorSystemTest, RetrieveWithClearAfterListWasClearedKeepsNewReports) {
  File(1, L"one");
  File(2, L"two");
  System().Retrieve(ClearWhileRetrieving, true);
  ASSERT_EQ(System().Count(), 1u);
  EXPECT_EQ(System().Code(0), 50);
}

TEST_F(ErrorSystemTest, ConcurrentFilingKeepsEveryReport) {
  // 8 writers times 2000 reports gives 16000.
  constexpr int kThreads = 8;
  constexpr int kPerThread = 2000;
  std::atomic<bool> stop{false};
  // A reader walks the list while the writers file, as a host might.
  std::thread reader([&] {
    while (!stop) {
      System().ReportToCallback([](const wchar_t* text) { (void)text; });
      (void)System().Text(System().Count() / 2);
    }
  });
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([t] {
      // Each report's code is t*2000+i and its text "t:i", so code/2000 recovers the thread and
      // code%2000 its order.
      const std::wstring thread = std::to_wstring(t);
      for (int i = 0; i < kPerThread; ++i)
        File(t * kPerThread + i, L"^0:^1", thread.c_str(), std::to_wstring(i).c_str());
    });
  }
  for (auto& w : writers)
    w.join();
  stop = true;
  reader.join();

  ASSERT_EQ(System().Count(), static_cast<std::size_t>(kThreads * kPerThread));
  // Each thread's reports stand in the order it filed them.
  std::vector<int> next(kThreads, 0);
  for (std::size_t i = 0; i < System().Count(); ++i) {
    const int code = System().Code(i);
    const int t = code / kPerThread;
    ASSERT_EQ(code % kPerThread, next[t]);
    ASSERT_EQ(System().Text(i), std::to_wstring(t) + L":" + std::to_wstring(next[t]));
    ++next[t];
  }
}

// Atomic because the collector thread counts while the main thread reads at the end.
std::atomic<int> gRetrieved{0};
void CountRetrieved(const GUID&, int&, const wchar_t*&, unsigned int&, const wchar_t*&,
                    unsigned int&) {
  ++gRetrieved;
}

// One writer files 20000 reports while a collector retrieves with clear; the Retrieve after both
// threads end takes any rest, and the count must equal exactly 20000, so no report is lost or
// handed over twice.
TEST_F(ErrorSystemTest, ConcurrentRetrieveWithClearHandsEachReportOverOnce) {
  constexpr int kReports = 20000;
  gRetrieved = 0;
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < kReports; ++i)
      File(i, L"report");
    done = true;
  });
  std::thread collector([&] {
    while (!done)
      System().Retrieve(CountRetrieved, true);
  });
  writer.join();
  collector.join();
  System().Retrieve(CountRetrieved, true);
  EXPECT_EQ(gRetrieved, kReports);
  EXPECT_FALSE(Tovek::HaveErrors());
}

TEST(QXErrorTest, NullArgumentsBecomeBlank) {
  // Built from code 5 and a null message: level 4, and the message and both arguments become a
  // single blank.
  const Tovek::QXError error(5, nullptr);
  EXPECT_EQ(error.level, 4);
  EXPECT_EQ(error.code, 5);
  EXPECT_EQ(error.message, L" ");
  EXPECT_EQ(error.arg0, L" ");
  EXPECT_EQ(error.arg1, L" ");
}

} // namespace
