/*
 * Checks qx::CompareUtf16 and qx::Utf16Less, which order wide strings by UTF-16 code units. It
 * runs a case table in both directions and checks the iteration order and lookups of a std::map
 * keyed with Utf16Less.
 */
#include <quorvex/Utf16Order.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

struct OrderCase {
  const wchar_t* a;
  const wchar_t* b;
  int expected; // sign of the comparison of a with b
};

// Only the sign of a comparison is defined, so results are folded to -1, 0 or 1.
int Sign(int v) {
  return (v > 0) - (v < 0);
}

// Supplementary characters are two surrogate units (0xD800..) in UTF-16 and
// so sort before U+E000..U+FFFF, unlike their plain code point values.
const OrderCase kCases[] = {
    {L"", L"", 0},
    {L"", L"a", -1},
    {L"urn:a", L"urn:a", 0},
    {L"urn:a", L"urn:ab", -1},
    {L"urn:abc", L"urn:abd", -1},
    {L"B", L"a", -1},
    {L"\U0001F600", L"\uE000", -1},
    {L"\U0001F600", L"\uFFFF", -1},
    {L"\U00010000", L"\uFFFD", -1},
    {L"\uD7FF", L"\U00010000", -1},
    {L"\U0001F600", L"\U0001F601", -1},
    {L"\U00010400", L"\U0001F600", -1},
    {L"x\U0001F600z", L"x\uE000", -1},
    {L"x\U0001F600", L"x\U0001F600a", -1},
};

TEST(Utf16Order, ComparesAsUtf16CodeUnitsBothWays) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - kCases));
    EXPECT_EQ(Sign(qx::CompareUtf16(c.a, c.b)), c.expected);
    // Swapping the operands must flip the sign; equal strings give 0 both ways.
    EXPECT_EQ(Sign(qx::CompareUtf16(c.b, c.a)), -c.expected);
    EXPECT_EQ(qx::Utf16Less{}(c.a, c.b), c.expected < 0);
  }
}

TEST(Utf16Order, OrdersMapKeysAndFindsWithoutCopy) {
  std::map<std::wstring, int, qx::Utf16Less> keys;
  keys[L"urn:\uE000"] = 3;
  keys[L"urn:\U0001F600"] = 2;
  keys[L"urn:b"] = 1;
  keys[L"urn:"] = 0;

  std::vector<int> order;
  for (const auto& [key, value] : keys)
    order.push_back(value);
  // Iteration follows UTF-16 order: urn: first as a prefix of the others, then b, then the
  // surrogate pair before U+E000.
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));

  const wchar_t* probe = L"urn:\U0001F600";
  ASSERT_NE(keys.find(probe), keys.end());
  EXPECT_EQ(keys.find(probe)->second, 2);
  // Case matters, so URN:b does not find urn:b.
  EXPECT_EQ(keys.find(L"URN:b"), keys.end());
}

} // namespace
