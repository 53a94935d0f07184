// Numbers and truth values in element and attribute texts.

#include "XmlTestSupport.h"

#include <cmath>
#include <limits>

using namespace xmltest;

namespace {

// Uses XmlFileTest's scratch folder and loading unchanged.
class ValuesTest : public XmlFileTest {};

// Each value is written both as text and as an attribute, and the two must read the same. Then
// both are read back and must equal the value exactly. The expected forms give the fewest digits
// that read back exactly: 1.0/3.0 takes 16 digits, the largest double 17. Exponents have at least
// two digits and a sign, as in "1e-07".
TEST_F(ValuesTest, NumbersAreWrittenInShortestExactForm) {
  struct Case {
    double value;
    const wchar_t* text;
  } cases[] = {{25, L"25"},
               {0.1, L"0.1"},
               {-3.5, L"-3.5"},
               {0, L"0"},
               {-0.0, L"-0"},
               {1e21, L"1e+21"},
               {1e-7, L"1e-07"},
               {123456.789, L"123456.789"},
               {1.0 / 3.0, L"0.3333333333333333"},
               {std::numeric_limits<double>::max(), L"1.7976931348623157e+308"},
               {std::numeric_limits<double>::infinity(), L"INF"},
               {-std::numeric_limits<double>::infinity(), L"-INF"},
               {std::numeric_limits<double>::quiet_NaN(), L"NaN"}};
  DocPtr doc(QXXmlDocument::Create());
  NodePtr root(doc->CreateRootElement(L"r", L" /"));
  for (const Case& c : cases) {
    // Each call replaces the previous text, which is why TextOf equals the new form exactly.
    ASSERT_TRUE(root->SetTextNumber(c.value));
    EXPECT_EQ(TextOf(root.get()), c.text);
    ASSERT_TRUE(root->SetAttributeNumber(L"n", c.value));
    std::wstring attribute;
    ASSERT_TRUE(root->GetAttribute(L"n", attribute));
    EXPECT_EQ(attribute, c.text);
    double back = 0;
    ASSERT_TRUE(root->GetTextNumber(back)) << c.text;
    // NaN never equals itself, so only its kind is checked. EXPECT_EQ also cannot tell -0 from 0,
    // so only the written "-0" shows the sign.
    if (std::isnan(c.value)) {
      EXPECT_TRUE(std::isnan(back));
    } else {
      EXPECT_EQ(back, c.value) << c.text;
    }
    ASSERT_TRUE(root->GetAttributeTypedB(L"n", &back));
    if (!std::isnan(c.value)) {
      EXPECT_EQ(back, c.value) << c.text;
    }
  }
}

TEST_F(ValuesTest, TextGettersReadSchemaForms) {
  DocPtr doc = Load("<r>"
                    "<v b='true' n=' 25 '>  true </v><v b='1' n='-1.5E3'>1</v>"
                    "<v b='false' n='.5'>false</v><v b='0' n='+7'>\n0\t</v>"
                    "<v b='TRUE' n='1,5'>True</v><v b='yes' n='0x10'>yes</v>"
                    "<v b='' n=''></v><v b='2' n='inf'>2</v><v b='t' n='1e'>t</v>"
                    "<v b='true x' n='INF'>-INF</v><v b='0 0' n='NaN'>1e400</v>"
                    "<v b='x' n='5.'>12abc</v>"
                    "</r>");
  // One row per <v> in document order, for reading attribute b as a truth value and attribute n as
  // a number. For example row 5, b='TRUE' and n='1,5', fails both: the words are case-sensitive
  // and a comma is no decimal point. Row 1, n=' 25 ', shows surrounding blanks are dropped. "INF"
  // and "NaN" read, but "inf", "0x10", "1e" and "" do not.
  struct Case {
    bool boolOk;
    bool boolValue;
    bool numberOk;
    double number;
  } cases[] = {{true, true, true, 25},         {true, true, true, -1500}, {true, false, true, 0.5},
               {true, false, true, 7},         {false, false, false, 0},  {false, false, false, 0},
               {false, false, false, 0},       {false, false, false, 0},  {false, false, false, 0},
               {false, false, true, HUGE_VAL}, {false, false, true, NAN}, {false, false, true, 5}};
  // The same for each element's own text. '\n0\t' gives false and 0, so tabs and line breaks
  // around the text are dropped too. '1e400', beyond a double's range, fails, while '-INF' gives
  // minus infinity.
  struct TextCase {
    bool boolOk;
    bool boolValue;
    bool numberOk;
    double number;
  } texts[] = {{true, true, false, 0},          {true, true, true, 1},    {true, false, false, 0},
               {true, false, true, 0},          {false, false, false, 0}, {false, false, false, 0},
               {false, false, false, 0},        {false, false, true, 2},  {false, false, false, 0},
               {false, false, true, -HUGE_VAL}, {false, false, false, 0}, {false, false, false, 0}};
  QXXmlNodeList* raw = nullptr;
  ASSERT_TRUE(Root(*doc)->SelectNodes(L"v", raw));
  ListPtr list(raw);
  ASSERT_EQ(list->GetLength(), 12);
  for (int i = 0; i < 12; ++i) {
    QXXmlNode* item = nullptr;
    ASSERT_TRUE(list->GetItem(i, item));
    NodePtr v(item);
    const Case& a = cases[i];
    // Starting from the opposite of the expected value shows whether a successful read really
    // wrote the flag.
    bool flag = !a.boolValue;
    EXPECT_EQ(v->GetAttributeTypedA(L"b", &flag), a.boolOk) << "attribute b of item " << i;
    if (a.boolOk) {
      EXPECT_EQ(flag, a.boolValue) << i;
    }
    double number = -99;
    EXPECT_EQ(v->GetAttributeTypedB(L"n", &number), a.numberOk) << "attribute n of item " << i;
    if (a.numberOk && !std::isnan(a.number)) {
      EXPECT_EQ(number, a.number) << i;
    }
    if (a.numberOk && std::isnan(a.number)) {
      EXPECT_TRUE(std::isnan(number)) << i;
    }
    if (!a.numberOk) {
      EXPECT_EQ(number, -99) << "a failed read leaves the value " << i;
    }

    const TextCase& t = texts[i];
    bool textFlag = !t.boolValue;
    EXPECT_EQ(v->GetTextBool(textFlag), t.boolOk) << "text of item " << i;
    if (t.boolOk) {
      EXPECT_EQ(textFlag, t.boolValue) << i;
    }
    double textNumber = -99;
    EXPECT_EQ(v->GetTextNumber(textNumber), t.numberOk) << "text of item " << i;
    if (t.numberOk) {
      EXPECT_EQ(textNumber, t.number) << i;
    }
  }
  // XPath counts from 1, so this is the first <v>, whose b is 'true'.
  NodePtr first = Select(Root(*doc).get(), L"v[1]");
  bool flag = false;
  double number = 0;
  EXPECT_FALSE(first->GetAttributeTypedA(L"absent", &flag));
  EXPECT_FALSE(first->GetAttributeTypedB(L"absent", &number));
  // A null output pointer fails even though b exists and would read.
  EXPECT_FALSE(first->GetAttributeTypedA(L"b", nullptr));
}

TEST_F(ValuesTest, TruthValuesAreWrittenAsWords) {
  DocPtr doc(QXXmlDocument::Create());
  NodePtr root(doc->CreateRootElement(L"r", L" /"));
  ASSERT_TRUE(root->SetTextBool(true));
  EXPECT_EQ(TextOf(root.get()), L"true");
  ASSERT_TRUE(root->SetTextBool(false));
  EXPECT_EQ(TextOf(root.get()), L"false");
  // Starting at true makes the read of "false" visible.
  bool value = true;
  ASSERT_TRUE(root->GetTextBool(value));
  EXPECT_FALSE(value);
}

} // namespace
