// Answers from the axis file: names, versions, the file's document element,
// the cut to 31 characters and the answers kept for the object's life.

#include <quorvex/csys/CSYSInfo.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

// Deleter for InfoPtr: the object is given back through its own Release rather than delete, and a
// null pointer is skipped so an empty InfoPtr can be destroyed.
struct InfoRelease {
  void operator()(CSYSInfo* info) const {
    if (info) info->Release();
  }
};
using InfoPtr = std::unique_ptr<CSYSInfo, InfoRelease>;

// Element names are the authority and code joined by a hyphen, axis1 values come in several cases,
// EPSG-5 has no axis1, and the last name is exactly 31 characters (26 letters, the hyphen, four
// digits) for the cut test.
const char* const AxisFile = R"(<?xml version="1.0"?>
<CSYSInfo version="1.0">
  <EPSG-4326 axis1="north"/>
  <EPSG-3857 axis1="east"/>
  <EPSG-31466 axis1="North"/>
  <EPSG-2000 axis1="SOUTH"/>
  <EPSG-5/>
  <CRS-84 axis1="east"/>
  <ABCDEFGHIJKLMNOPQRSTUVWXYZ-1234 axis1="north"/>
</CSYSInfo>
)";

// Each test gets its own temporary directory, so the axis file at path() is never shared between
// tests.
class AxisFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qx-csys-XXXXXX").string();
    // mkdtemp fills in the trailing XXXXXX of the buffer in place, which is why pattern is a
    // writable string; a null result means no directory was made.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    fs::remove_all(dir_, ignored);
  }
  // ofstream truncates, so each call replaces the whole file; the version test relies on this for
  // each of its cases.
  void Write(const std::string& content) const { std::ofstream(path()) << content; }
  fs::path path() const { return dir_ / "axes.xml"; }
  // Create is called on path() whether or not the file exists yet; AnswersStayForTheObjectsLife
  // calls this before any Write.
  InfoPtr Make() const {
    CSYSInfo* info = reinterpret_cast<CSYSInfo*>(1);
    EXPECT_TRUE(CSYSInfo::Create(info, path().wstring().c_str()));
    return InfoPtr(info);
  }

  fs::path dir_;
};

// Case is ignored in the name and in the axis1 value, and "south" counts like "north".
// "ABCDEFGHIJKLMNOPQRSTUVWXYZ:12345678" cut to 31 characters is "ABCDEFGHIJKLMNOPQRSTUVWXYZ:1234",
// which finds the last element.
TEST_F(AxisFileTest, AnswersByName) {
  Write(AxisFile);
  InfoPtr info = Make();
  ASSERT_TRUE(info);
  const struct {
    const wchar_t* name;
    bool north;
  } cases[] = {
      {L"EPSG:4326", true},
      {L"epsg:4326", true},
      {L"EPSG:31466", true}, // "North"
      {L"EPSG:2000", true},  // "SOUTH"
      {L"EPSG:3857", false}, // "east"
      {L"EPSG:5", false},    // no axis1
      {L"EPSG:9999", false}, // no element
      {L"crs:84", false},
      {L"ABCDEFGHIJKLMNOPQRSTUVWXYZ:12345678", true}, // cut to its first 31 characters
      {L"EPSG 4326", false},                          // no element name
      {L"*", false},
      {L"EPSG-4326|*", false},
      {L"", false},
      {nullptr, false},
  };
  // The streamed name tells which case failed, with a null name shown as "(null)".
  for (const auto& c : cases)
    EXPECT_EQ(info->IsFirstAxisNorthSouth(c.name), c.north) << (c.name ? c.name : L"(null)");
}

// Capabilities name a system by URN or HTTP URI. The name call takes them
// as the EPSG code; the code call keeps to the text it is given, where such
// a name makes no element name and answers false.
TEST_F(AxisFileTest, UrnAndUriFormsAnswerAsTheCodeOnlyThroughTheNameCall) {
  Write(AxisFile);
  InfoPtr info = Make();
  ASSERT_TRUE(info);
  const struct {
    const wchar_t* name;
    bool byName; // QXIsFirstAxisNorthSouthForName
    bool byCode; // IsFirstAxisNorthSouth
  } cases[] = {
      {L"EPSG:4326", true, true},
      {L"epsg:4326", true, true},
      {L"EPSG:3857", false, false},
      {L"urn:ogc:def:crs:EPSG::4326", true, false},
      {L"URN:OGC:DEF:CRS:epsg::4326", true, false},
      {L"urn:ogc:def:crs:EPSG:6.6:4326", true, false},
      {L"urn:x-ogc:def:crs:EPSG:4326", true, false},
      {L"urn:x-ogc:def:crs:EPSG:6.11.2:4326", true, false},
      {L"urn:ogc:def:crs:EPSG::3857", false, false},
      {L"urn:ogc:def:crs:EPSG::2000", true, false},
      {L"http://www.opengis.net/def/crs/EPSG/0/4326", true, false},
      {L"https://www.opengis.net/def/crs/EPSG/0/31466", true, false},
      {L"HTTP://WWW.OPENGIS.NET/DEF/CRS/EPSG/0/4326", true, false},
      {L"http://www.opengis.net/def/crs/EPSG/0/3857", false, false},
      {L"http://www.opengis.net/def/crs/EPSG/0/9999", false, false},
      {L"http://www.opengis.net/def/crs/EPSG//4326", false, false}, // no version
      {L"http://www.opengis.net/def/crs/EPSG/0/", false, false},
      {L"urn:ogc:def:crs:EPSG::", false, false},
      {L"urn:ogc:def:crs:EPSG::4326x", false, false},
      {L"urn:ogc:def:crs:OGC:1.3:CRS84", false, false},
      {L"http://www.opengis.net/gml/srs/epsg.xml#4326", false, false},
      {L"", false, false},
      {nullptr, false, false},
  };
  // Both orders: an answer the one call stores must not leak into the other.
  for (const bool nameFirst : {true, false}) {
    // A fresh object per order, because answers are kept for the object's life and those stored in
    // the first pass would otherwise decide the second.
    InfoPtr fresh = Make();
    ASSERT_TRUE(fresh);
    for (const auto& c : cases) {
      const wchar_t* shown = c.name ? c.name : L"(null)";
      const auto byName = [&] { return QXIsFirstAxisNorthSouthForName(fresh.get(), c.name); };
      if (nameFirst) {
        EXPECT_EQ(byName(), c.byName) << shown;
      }
      EXPECT_EQ(fresh->IsFirstAxisNorthSouth(c.name), c.byCode) << shown;
      if (!nameFirst) {
        EXPECT_EQ(byName(), c.byName) << shown;
      }
    }
  }
  // A null object answers false through the name call instead of failing.
  EXPECT_FALSE(QXIsFirstAxisNorthSouthForName(nullptr, L"EPSG:4326"));
  // The authority and code are joined as they are: a URN split in two is no code.
  EXPECT_FALSE(info->IsFirstAxisNorthSouth(L"urn:ogc:def:crs", L"EPSG::4326"));
}

// The table the build makes from PROJ's data.
TEST(ShippedAxisTable, AnswersTheCodeCallByTextAndTheNameCallByEveryForm) {
  CSYSInfo* raw = nullptr;
  ASSERT_TRUE(CSYSInfo::Create(raw, fs::path(QX_SHIPPED_AXIS_TABLE).wstring().c_str()));
  const InfoPtr info(raw);
  ASSERT_TRUE(fs::exists(QX_SHIPPED_AXIS_TABLE));
  // The shipped table keeps the code call to the text it is given as well: the URN and URI forms
  // of 4326 answer false while "EPSG:4326" answers true.
  EXPECT_FALSE(info->IsFirstAxisNorthSouth(L"urn:ogc:def:crs:EPSG::4326"));
  EXPECT_FALSE(info->IsFirstAxisNorthSouth(L"http://www.opengis.net/def/crs/EPSG/0/4326"));
  EXPECT_TRUE(info->IsFirstAxisNorthSouth(L"EPSG:4326"));
  const struct {
    const wchar_t* code;
    bool north;
  } codes[] = {{L"4326", true}, {L"3857", false}};
  for (const auto& c : codes) {
    // Each prefix plus code, e.g. "urn:ogc:def:crs:EPSG::4326", must answer through the name call
    // as the plain code does: true for 4326, false for 3857.
    for (const wchar_t* prefix : {L"urn:ogc:def:crs:EPSG::", L"URN:OGC:DEF:CRS:EPSG::",
                                  L"http://www.opengis.net/def/crs/EPSG/0/",
                                  L"HTTP://WWW.OPENGIS.NET/def/crs/epsg/0/", L"EPSG:", L"epsg:"}) {
      const std::wstring name = std::wstring(prefix) + c.code;
      EXPECT_EQ(QXIsFirstAxisNorthSouthForName(info.get(), name.c_str()), c.north) << name;
    }
  }
}

TEST_F(AxisFileTest, AuthorityAndCodeJoinWithAColon) {
  Write(AxisFile);
  InfoPtr info = Make();
  ASSERT_TRUE(info);
  // The two arguments are joined as "EPSG:4326", so they look up the same element as the
  // one-argument form, and the authority's case is ignored too.
  EXPECT_TRUE(info->IsFirstAxisNorthSouth(L"EPSG", L"4326"));
  EXPECT_TRUE(info->IsFirstAxisNorthSouth(L"epsg", L"2000"));
  EXPECT_FALSE(info->IsFirstAxisNorthSouth(L"EPSG", L"3857"));
  EXPECT_FALSE(info->IsFirstAxisNorthSouth(nullptr, nullptr));
}

// Only a document element spelled CSYSInfo with a numeric version of at most 1.0 is read; in every
// other case, a malformed file included, Create still succeeds and the lookup answers false.
TEST_F(AxisFileTest, TheFileMustBeAnAxisFileOfVersionOneAtMost) {
  const struct {
    const char* label;
    std::string content;
    bool north;
  } cases[] = {
      {"version 1.0", "<CSYSInfo version=\"1.0\"><EPSG-4326 axis1=\"north\"/></CSYSInfo>", true},
      {"version 0.5", "<CSYSInfo version=\"0.5\"><EPSG-4326 axis1=\"north\"/></CSYSInfo>", true},
      {"version 1.1", "<CSYSInfo version=\"1.1\"><EPSG-4326 axis1=\"north\"/></CSYSInfo>", false},
      {"version no number", "<CSYSInfo version=\"one\"><EPSG-4326 axis1=\"north\"/></CSYSInfo>",
       false},
      {"no version", "<CSYSInfo><EPSG-4326 axis1=\"north\"/></CSYSInfo>", false},
      {"other element", "<Axes version=\"1.0\"><EPSG-4326 axis1=\"north\"/></Axes>", false},
      {"element in other case", "<csysinfo version=\"1.0\"><EPSG-4326 axis1=\"north\"/></csysinfo>",
       false},
      {"not well-formed", "<CSYSInfo version=\"1.0\"><EPSG-4326 axis1=\"north\"></CSYSInfo>",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Write(c.content);
    InfoPtr info = Make();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->IsFirstAxisNorthSouth(L"EPSG:4326"), c.north);
  }
}

TEST_F(AxisFileTest, AnswersStayForTheObjectsLife) {
  InfoPtr info = Make(); // no file yet
  ASSERT_TRUE(info);
  EXPECT_FALSE(info->IsFirstAxisNorthSouth(L"EPSG:4326"));

  Write(AxisFile);
  // "epsg:4326" is the same key as "EPSG:4326", so the false stored while no file existed is
  // returned even though the file now says north.
  EXPECT_FALSE(info->IsFirstAxisNorthSouth(L"epsg:4326")); // the stored answer, same key
  // A code not asked before reads the file as it is now.
  EXPECT_TRUE(info->IsFirstAxisNorthSouth(L"EPSG:2000"));  // a new code reads the file

  Write("<CSYSInfo version=\"1.0\"><EPSG-2000 axis1=\"east\"/></CSYSInfo>");
  // The stored true outlives the rewrite to "east".
  EXPECT_TRUE(info->IsFirstAxisNorthSouth(L"epsg:2000"));
  // A new object has nothing stored, reads the rewritten file, and finds no EPSG-4326 element.
  EXPECT_TRUE(Make()->IsFirstAxisNorthSouth(L"EPSG:4326") == false);
}

} // namespace
