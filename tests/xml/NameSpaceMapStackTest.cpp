/*
 * Tests for NameSpaceMapStack, a stack of scopes over a base map. Lookups see the innermost scope
 * and what it inherits. Declarations read from an element or added in a scope end when the scope
 * is popped. The base is either kept for the caller or deleted with the stack, depending on the
 * flag given to Create.
 */
#include "xml/XmlTestSupport.h"

#include <quorvex/xml/NameSpaceMapStack.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using Info = std::unique_ptr<NameSpaceInfo>;
using Map = std::unique_ptr<NameSpaceMap>;
using Stack = std::unique_ptr<NameSpaceMapStack>;

// The entry is released only when Add accepts it, so the map owns it from then on. On refusal, the
// unique_ptr deletes it.
Map MapWith(const wchar_t* prefix, const wchar_t* uri) {
  Map map(NameSpaceMap::Create());
  Info entry(NameSpaceInfo::Create(prefix, uri));
  if (map && entry && map->Add(entry.get())) entry.release();
  return map;
}

bool HasPrefix(const NameSpaceMapStack& stack, const wchar_t* prefix) {
  NameSpaceInfo* entry = nullptr;
  return stack.FindByPrefix(entry, prefix);
}

// An element that declares the prefix q.
struct Declaring : xmltest::DocumentWithRoot {
  Declaring() {
    if (root) root->SetAttribute(L"xmlns:q", L"urn:q");
  }
};

// Popping with no scope pushed leaves the base in place and still answering. Its selection string
// has the form prefix='uri' followed by a space.
TEST(NameSpaceMapStack, ANewStackAnswersFromTheBaseAndPopKeepsIt) {
  const Map base = MapWith(L"b", L"urn:b");
  const Stack stack(NameSpaceMapStack::Create(base.get(), true));
  ASSERT_TRUE(stack);
  stack->Pop();
  EXPECT_EQ(stack->GetCount(), 1u);
  EXPECT_TRUE(HasPrefix(*stack, L"b"));
  NameSpaceInfo* entry = nullptr;
  ASSERT_TRUE(stack->FindByURI(entry, L"urn:b"));
  ASSERT_TRUE(stack->GetAt(entry, 0));
  EXPECT_FALSE(stack->GetAt(entry, 1));
  EXPECT_EQ(stack->QualifyName(L"x", L"urn:b"), L"b:x");
  EXPECT_EQ(stack->GetSelectionNamespaces(), L"xmlns:b='urn:b' ");
}

TEST(NameSpaceMapStack, DeclarationsOfAScopeEndWithIt) {
  const Map base = MapWith(L"b", L"urn:b");
  const Stack stack(NameSpaceMapStack::Create(base.get(), true));
  Declaring element;
  ASSERT_TRUE(stack->Push());
  // The element's xmlns:q goes into the pushed scope, giving a count of 2 with the base's b.
  stack->AddFromNode(element.root.get());
  EXPECT_TRUE(HasPrefix(*stack, L"q"));
  EXPECT_EQ(stack->GetCount(), 2u);
  ASSERT_TRUE(stack->Push()); // a deeper scope inherits it
  EXPECT_TRUE(HasPrefix(*stack, L"q"));
  stack->Pop();
  stack->Pop();
  EXPECT_FALSE(HasPrefix(*stack, L"q"));
  EXPECT_TRUE(HasPrefix(*stack, L"b"));
  // Only the popped scopes held q; the base never received it.
  EXPECT_EQ(base->GetCount(), 1u);
}

TEST(NameSpaceMapStack, KeptBaseSurvivesTheStack) {
  // With the keep flag set, destroying the stack, even with a scope still pushed, leaves the base
  // usable.
  Map base = MapWith(L"b", L"urn:b");
  {
    const Stack stack(NameSpaceMapStack::Create(base.get(), true));
    ASSERT_TRUE(stack->Push());
  }
  EXPECT_EQ(base->GetCount(), 1u);

  // Handed over: the stack deletes it (the sanitizer build reports a leak
  // or a double free otherwise).
  const Stack owning(NameSpaceMapStack::Create(base.release(), false));
  ASSERT_TRUE(owning);
  ASSERT_TRUE(owning->Push());
}

TEST(NameSpaceMapStack, RefusesANullBase) {
  EXPECT_EQ(NameSpaceMapStack::Create(nullptr, false), nullptr);
}

// With no scope pushed, Add hands the entry object itself to the base, which then owns it.
TEST(NameSpaceMapStack, AddOnTheBaseAloneGoesToTheBase) {
  const Map base(NameSpaceMap::Create());
  const Stack stack(NameSpaceMapStack::Create(base.get(), true));
  Info entry(NameSpaceInfo::Create(L"a", L"urn:a"));
  ASSERT_TRUE(stack->Add(entry.get()));
  NameSpaceInfo* held = nullptr;
  ASSERT_TRUE(base->FindByURI(held, L"urn:a"));
  EXPECT_EQ(held, entry.release()); // the entry itself, owned by the base
  EXPECT_EQ(base->GetCount(), 1u);
}

TEST(NameSpaceMapStack, AddInAScopeReachesTheScopeAndTheBase) {
  const Map base(NameSpaceMap::Create());
  const Stack stack(NameSpaceMapStack::Create(base.get(), true));
  ASSERT_TRUE(stack->Push());
  ASSERT_TRUE(stack->Push());
  Info entry(NameSpaceInfo::Create(L"a", L"urn:a"));
  // Add copies the entry into the innermost scope, and the base takes the entry itself. Only the
  // scope in between stays untouched.
  ASSERT_TRUE(stack->Add(entry.get()));
  NameSpaceInfo* inner = nullptr;
  ASSERT_TRUE(stack->FindByURI(inner, L"urn:a"));
  EXPECT_NE(inner, entry.release()); // the innermost scope holds a copy
  stack->Pop();                      // the scope between was not touched
  EXPECT_FALSE(HasPrefix(*stack, L"a"));
  stack->Pop();
  EXPECT_TRUE(HasPrefix(*stack, L"a"));

  // Refused by the base: the caller keeps the entry.
  ASSERT_TRUE(stack->Push());
  Info again(NameSpaceInfo::Create(L"z", L"urn:a"));
  // The base already holds urn:a under a, so it refuses z and the call fails. The unique_ptr still
  // deletes the entry, while the scope's copy replaces a with z.
  EXPECT_FALSE(stack->Add(again.get()));
  EXPECT_TRUE(HasPrefix(*stack, L"z")); // the innermost scope replaced a with z
  stack->Pop();
  // Popping the scope brings back the base's a.
  EXPECT_TRUE(HasPrefix(*stack, L"a"));
}

} // namespace
