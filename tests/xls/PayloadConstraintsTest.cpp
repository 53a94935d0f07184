// Payload constraints fetched from the local server and looked up by
// identifier as numbers, texts and units.

#include "XlsTestSupport.h"

#include "xls/ConstraintListImpl.h"

#include <gtest/gtest.h>

namespace {

using namespace xlstest;
using namespace OrvantaUnits;
using U = OrvantaXmlUtil;
using ListPtr = std::unique_ptr<ConstraintList>;

// Besides plain lookups, this exercises four rules. The Note element is skipped. The repeated
// MaxDistance keeps its first value, 150, not 999. The blank-padded Tolerance reads as a double
// but not as an int. KM is not accepted as a distance unit.
const char kConstraints[] =
    "<?xml version=\"1.0\"?>\n<PayloadConstraints>\n"
    "  <Constraint ID=\"MaxDistance\" value=\"150\" description=\"Longest route\"/>\n"
    "  <Constraint ID=\"Tolerance\" value=\" 2.5 \" description=\"Snap tolerance\"/>\n"
    "  <Constraint ID=\"DistanceUnit\" value=\"kilometer\" description=\"Unit of distances\"/>\n"
    "  <Constraint ID=\"TimeUnit\" value=\"MINUTE\" description=\"Unit of times\"/>\n"
    "  <Constraint ID=\"Abbreviated\" value=\"KM\" description=\"Request word\"/>\n"
    "  <Note ID=\"NotAConstraint\" value=\"1\" description=\"ignored\"/>\n"
    "  <Constraint ID=\"MaxDistance\" value=\"999\" description=\"Repeated\"/>\n"
    "</PayloadConstraints>\n";

// Each Fetch points the suite-wide server at a new document and opens a fresh connection, so tests
// do not share a fetched list.
class PayloadConstraints : public LocationServerTest {
protected:
  // The list read from `document` as the server sends it.
  static ListPtr Fetch(const std::string& document, bool expected) {
    // The server answers the next constraints request with exactly these bytes.
    server->SetPayloadConstraints(document);
    const WebPtr web = Open();
    ConstraintList* raw = nullptr;
    EXPECT_EQ(U::PayloadConstraints(web.get(), raw), expected);
    // Ownership of whatever the call wrote is taken even when it failed, because a failed read can
    // still hand back a partial list.
    return ListPtr(raw);
  }
};

TEST_F(PayloadConstraints, LookUpsAnswerAsNumbersTextsAndUnits) {
  const ListPtr list = Fetch(kConstraints, true);
  ASSERT_TRUE(list);
  EXPECT_FALSE(list->IsEmpty());
  // Fetching the list costs exactly one HTTP request to this target.
  const auto requests = server->Http().Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/ols?PayloadConstraints");

  int number = -1;
  double real = -1;
  std::wstring text = L"untouched";
  EXPECT_TRUE(list->GetInt(L"MaxDistance", number)); // the first of two keeps its value
  EXPECT_EQ(number, 150);
  EXPECT_TRUE(list->GetDouble(L"MaxDistance", real));
  EXPECT_EQ(real, 150.0);
  EXPECT_TRUE(list->GetDouble(L"Tolerance", real));
  EXPECT_EQ(real, 2.5);
  // A failed lookup leaves the out value alone, so number still holds 150 from the MaxDistance
  // lookup.
  EXPECT_FALSE(list->GetInt(L"Tolerance", number));
  EXPECT_EQ(number, 150);
  EXPECT_TRUE(list->GetValue(L"Tolerance", text));
  EXPECT_EQ(text, L" 2.5 ");

  eDistanceUnit distance = Mile;
  EXPECT_TRUE(list->GetDistanceUnit(L"DistanceUnit", distance));
  EXPECT_EQ(distance, Kilometer);
  EXPECT_FALSE(list->GetInt(L"DistanceUnit", number));
  eTimeUnit time = Second;
  EXPECT_TRUE(list->GetTimeUnit(L"TimeUnit", time));
  EXPECT_EQ(time, Minute);
  // Request abbreviations are not constraint words.
  distance = Mile;
  EXPECT_FALSE(list->GetDistanceUnit(L"Abbreviated", distance));
  EXPECT_EQ(distance, Mile);

  Constraint* constraint = nullptr;
  ASSERT_TRUE(list->FindConstraint(L"DistanceUnit", constraint));
  EXPECT_STREQ(constraint->GetID(), L"DistanceUnit");
  EXPECT_STREQ(constraint->GetValue(), L"kilometer");
  EXPECT_STREQ(constraint->GetDescription(), L"Unit of distances");

  // Identifiers match exactly; an unknown one leaves every out value alone.
  for (const wchar_t* id : {L"maxdistance", L"NotAConstraint", L"Missing", L""}) {
    // Starting from the earlier match shows that a failed search does not clear the pointer. The
    // cases cover a case-only difference, a non-Constraint element, an unknown identifier and the
    // empty one.
    Constraint* found = constraint;
    EXPECT_FALSE(list->FindConstraint(id, found)) << id;
    EXPECT_EQ(found, constraint);
    EXPECT_FALSE(list->GetInt(id, number));
    EXPECT_FALSE(list->GetValue(id, text));
    EXPECT_FALSE(list->GetDistanceUnit(id, distance));
  }
  EXPECT_EQ(number, 150);
  EXPECT_EQ(text, L" 2.5 ");
  // Failed lookups return false without adding anything to the error list.
  EXPECT_TRUE(Reports().empty());
}

TEST_F(PayloadConstraints, EdgesOfTheDocument) {
  // An empty root element still succeeds and yields a list, one that reports itself empty.
  const ListPtr empty = Fetch("<PayloadConstraints/>", true);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->IsEmpty());

  // A constraint without description stops the reading; what came before
  // it stays in the list.
  const ListPtr partial = Fetch("<PayloadConstraints><Constraint ID=\"A\" value=\"1\" "
                                "description=\"a\"/><Constraint ID=\"B\" value=\"2\"/>"
                                "<Constraint ID=\"C\" value=\"3\" description=\"c\"/>"
                                "</PayloadConstraints>",
                                false);
  // The call returned false yet handed back a list. A is in it, B failed to read, and C came after
  // the stop.
  ASSERT_TRUE(partial);
  int value = 0;
  EXPECT_TRUE(partial->GetInt(L"A", value));
  EXPECT_FALSE(partial->GetInt(L"B", value));
  EXPECT_FALSE(partial->GetInt(L"C", value));

  // A prefixed root and a root of another name both fail without giving a list.
  EXPECT_FALSE(Fetch("<p:PayloadConstraints xmlns:p=\"urn:p\"/>", false));
  EXPECT_FALSE(Fetch("<Constraints/>", false));
  // None of these malformed documents produced a report.
  EXPECT_TRUE(Reports().empty());
}

TEST_F(PayloadConstraints, AServerWithoutTheDocumentFails) {
  // A separate server, not the suite's, that has no constraints document, so the request gets HTTP
  // 404.
  const qx::test::LocationServer bare;
  const WebPtr web(WebCommunicate::Create(bare.ServiceUrl().c_str(), nullptr, true));
  ConstraintList* list = nullptr;
  EXPECT_FALSE(U::PayloadConstraints(web.get(), list));
  EXPECT_EQ(list, nullptr);
  // The failure leaves the out pointer null and records one report with code 3 carrying the
  // status.
  EXPECT_EQ(Reports(),
            (std::vector<Report>{
                {3, L"An error occurred connecting to the server.  HTTP status code is 404."}}));
  EXPECT_FALSE(U::PayloadConstraints(nullptr, list));
  EXPECT_EQ(list, nullptr);
}

// Builds the list directly, without a server, to check the adding rules.
TEST(ConstraintList, AddingKeepsOneConstraintPerIdentifier) {
  ConstraintListImpl list;
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_TRUE(list.AddConstraint(L"A", L"1", L"first"));
  // A second A is refused, and the first value stays, as the lookup below shows with "1".
  EXPECT_FALSE(list.AddConstraint(L"A", L"2", L"second"));
  EXPECT_FALSE(list.AddConstraint(nullptr, L"3", L"null"));
  // Identifiers are case-sensitive, so a is new. Its null value and description are stored as
  // empty strings.
  EXPECT_TRUE(list.AddConstraint(L"a", nullptr, nullptr));
  std::wstring value;
  EXPECT_TRUE(list.GetValue(L"A", value));
  EXPECT_EQ(value, L"1");
  Constraint* lower = nullptr;
  ASSERT_TRUE(list.FindConstraint(L"a", lower));
  EXPECT_STREQ(lower->GetValue(), L"");
  EXPECT_STREQ(lower->GetDescription(), L"");
  // Looking up a null identifier fails instead of matching anything.
  EXPECT_FALSE(list.FindConstraint(nullptr, lower));
}

} // namespace
