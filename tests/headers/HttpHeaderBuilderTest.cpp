// The header text: order of lines, replacement, the Content-Type line, and
// texts that are refused.

#include <quorvex/transport/HttpHeaderBuilder.h>

#include <gtest/gtest.h>

#include <string>

namespace {

class HeaderBuilderTest : public ::testing::Test {
protected:
  void TearDown() override { HttpHeaderBuilder::Destroy(builder); }
  // Returns a std::wstring copy so EXPECT_EQ compares the rendered text by content, not by
  // pointer.
  std::wstring Text() { return builder->GetHeaders(); }
  // Built in the member initializer before each test and released in TearDown, so every TEST_F
  // starts from an empty builder.
  HttpHeaderBuilder* builder = HttpHeaderBuilder::Create();
};

TEST_F(HeaderBuilderTest, EmptyBuilderRendersNothing) {
  ASSERT_TRUE(builder);
  EXPECT_EQ(Text(), L"");
  EXPECT_STREQ(builder->GetContentType(), L"");
  EXPECT_EQ(builder->GetHeaderCount(), 0u);
}

// Each case gets a builder of its own, so no header or content type carries over from one row to
// the next.
TEST_F(HeaderBuilderTest, LinesFollowNameOrderWithContentTypeFirst) {
  const struct {
    const char* label;
    const wchar_t* contentType; // null: not set
    std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> headers;
    // Each header renders as "Name: value\r\n". The Content-Type line comes first and the rest
    // sort by name in UTF-16 code units: "Accept" (0x41) precedes "accept" (0x61), and "X-A"
    // precedes "X-AB" because a prefix sorts first.
    const wchar_t* text;
  } cases[] = {
      {"content type only", L"text/xml", {}, L"Content-Type: text/xml\r\n"},
      {"sorted by name", nullptr, {{L"X-B", L"2"}, {L"X-A", L"1"}}, L"X-A: 1\r\nX-B: 2\r\n"},
      {"upper case before lower case",
       nullptr,
       {{L"accept", L"b"}, {L"Accept", L"a"}},
       L"Accept: a\r\naccept: b\r\n"},
      {"shorter name first", nullptr, {{L"X-AB", L"2"}, {L"X-A", L"1"}}, L"X-A: 1\r\nX-AB: 2\r\n"},
      {"content type before every header",
       L"application/xml",
       {{L"A", L"1"}},
       L"Content-Type: application/xml\r\nA: 1\r\n"},
      {"Content-Type header rendered again",
       L"text/xml",
       {{L"Content-Type", L"text/plain"}},
       L"Content-Type: text/xml\r\nContent-Type: text/plain\r\n"},
      {"empty content type removes the line", L"", {{L"A", L""}}, L"A: \r\n"},
      // U+FF01 sorts after U+1F600 by UTF-16 code units, before it by code point.
      {"UTF-16 order",
       nullptr,
       {{L"X-\uFF01", L"a"}, {L"X-\U0001F600", L"b"}},
       L"X-\U0001F600: b\r\nX-\uFF01: a\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    HttpHeaderBuilder* b = HttpHeaderBuilder::Create();
    ASSERT_TRUE(b);
    // Setting a placeholder first shows that a later SetContentType replaces the earlier one; a
    // null contentType leaves it unset.
    if (c.contentType) {
      b->SetContentType(L"to be replaced");
      b->SetContentType(c.contentType);
    }
    for (const auto& [name, value] : c.headers)
      EXPECT_TRUE(b->AddHeader(name, value, false));
    EXPECT_EQ(std::wstring(b->GetHeaders()), c.text);
    // Only AddHeader entries are counted: the Content-Type from SetContentType adds no count, so
    // "content type only" expects 0.
    EXPECT_EQ(b->GetHeaderCount(), c.headers.size());
    HttpHeaderBuilder::Destroy(b);
    // Destroy takes the pointer by reference and sets it to null.
    EXPECT_EQ(b, nullptr);
  }
}

// The third AddHeader argument chooses between keeping and overwriting. Without it, a second
// "Accept" returns false and the stored value stays. With it, the value is replaced and true is
// returned.
TEST_F(HeaderBuilderTest, ReplaceDecidesWhetherAStoredHeaderChanges) {
  ASSERT_TRUE(builder->AddHeader(L"Accept", L"text/xml", false));
  EXPECT_FALSE(builder->AddHeader(L"Accept", L"text/html", false));
  EXPECT_STREQ(builder->GetHeader(L"Accept"), L"text/xml");
  EXPECT_TRUE(builder->AddHeader(L"Accept", L"text/html", true));
  EXPECT_STREQ(builder->GetHeader(L"Accept"), L"text/html");
  EXPECT_TRUE(builder->AddHeader(L"X-New", L"1", true)); // replace of an absent name adds it
  EXPECT_EQ(builder->GetHeaderCount(), 2u);
  EXPECT_EQ(Text(), L"Accept: text/html\r\nX-New: 1\r\n");
}

// Look-up matches the whole name and is case-sensitive. GetHeader yields an empty string, not
// null, for an absent or null name.
TEST_F(HeaderBuilderTest, LookUpIsExact) {
  ASSERT_TRUE(builder->AddHeader(L"Accept", L"a", false));
  EXPECT_TRUE(builder->HasHeader(L"Accept"));
  EXPECT_FALSE(builder->HasHeader(L"accept"));
  EXPECT_FALSE(builder->HasHeader(L"Accep"));
  EXPECT_FALSE(builder->HasHeader(nullptr));
  EXPECT_STREQ(builder->GetHeader(L"accept"), L"");
  EXPECT_STREQ(builder->GetHeader(nullptr), L"");
}

// Null or empty names, CR or LF anywhere, and a colon in the name are refused. None of these may
// change the stored header, the content type or the rendered text.
TEST_F(HeaderBuilderTest, RefusedTextsLeaveTheBuilderUnchanged) {
  ASSERT_TRUE(builder->AddHeader(L"Accept", L"text/xml", false));
  builder->SetContentType(L"text/xml");
  const std::wstring before = Text();

  const struct {
    const wchar_t* name;
    const wchar_t* value;
  } refused[] = {
      {nullptr, L"v"},
      {L"X-A", nullptr},
      {L"", L"v"},
      {L"X-A: injected\r\nX-B", L"v"},
      {L"X-A", L"v\r\nInjected: yes"},
      {L"X-A", L"v\nInjected: yes"},
      {L"X-A", L"v\r"},
      {L"Accept", L"a\r\nb"}, // not even with replace
      {L"X:A", L"v"},
  };
  // Every pair is tried with replace set, so even the existing "Accept" cannot be overwritten by a
  // value containing a line break.
  for (const auto& r : refused)
    EXPECT_FALSE(builder->AddHeader(r.name, r.value, true))
        << (r.name ? r.name : L"(null)") << " / " << (r.value ? r.value : L"(null)");
  // A null content type, or one carrying CR LF, leaves the earlier "text/xml" in place.
  builder->SetContentType(nullptr);
  builder->SetContentType(L"text/xml\r\nX-Injected: 1");

  EXPECT_EQ(Text(), before);
  EXPECT_EQ(builder->GetHeaderCount(), 1u);
  EXPECT_STREQ(builder->GetContentType(), L"text/xml");
}

// Destroy on a null pointer does nothing and leaves it null.
TEST(HeaderBuilderDestroy, NullPointerStaysNull) {
  HttpHeaderBuilder* none = nullptr;
  HttpHeaderBuilder::Destroy(none);
  EXPECT_EQ(none, nullptr);
}

} // namespace
