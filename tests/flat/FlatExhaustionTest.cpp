// Memory exhaustion inside a flat function stays inside it: the function
// fails, and the code on record says why.

#include "FailingAllocation.h"
#include "FlatTestSupport.h"

#include <quorvex/platform/WinTypes.h>

#include <functional>

using namespace qx::test;

namespace {

// Each case pairs a flat function with a callable that runs it and returns true when that function
// reported failure, so one loop can check every function under exhaustion.
struct ExhaustionCase {
  const char* name;
  std::function<bool()> failed;
};

class FlatExhaustion : public FlatTest {};

TEST_F(FlatExhaustion, NoFunctionLetsBadAllocEscape) {
  Route r;
  r.path = "/page";
  r.body = "text";
  server->SetRoutes({r});
  // The first request is never sent, so the send case has a request to send; the second is sent
  // before memory runs out, so the content case has a response to read.
  auto unsent = Open("/page");
  auto sent = Open("/page");
  ASSERT_TRUE(QXSendSimpleRequest(sent.get(), 0));
  const ExhaustionCase cases[] = {
      {"create a session", [] { return QXCreateSession("agent") == nullptr; }},
      {"open a connection",
       [&] { return QXGetHttpConnection(session.get(), "127.0.0.1", 80) == nullptr; }},
      {"parse a URL",
       [] {
         return !QXParseURL("http://example.test/", nullptr, nullptr, 0, nullptr, 0, nullptr);
       }},
      {"send a request", [&] { return !QXSendRequest(unsent.get(), "X-A: 1", 6, nullptr, 0, 1); }},
      {"read the content", [&] { return QXGetContent(sent.get()) == nullptr; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool failed = false;
    {
      // Allocation fails only while this object lives, so the expectations below run with memory
      // available again.
      FailingAllocation exhausted;
      failed = c.failed();
    }
    EXPECT_TRUE(failed);
    EXPECT_EQ(QXGetErrorCode(), ERROR_NOT_ENOUGH_MEMORY);
  }
}

TEST_F(FlatExhaustion, ErrorMessageStaysATextWhenMemoryRunsOut) {
  // Puts one invalid-argument report on record first, so there is text to compose when memory runs
  // out.
  EXPECT_FALSE(QXSendSimpleRequest(nullptr, 0));
  const char* text = nullptr;
  {
    FailingAllocation exhausted;
    text = QXGetErrorMessage();
  }
  ASSERT_NE(text, nullptr);
  // Under exhaustion the message comes back as an empty text rather than null; once memory is
  // back, the same report still gives its full text, so the list was kept.
  EXPECT_STREQ(text, "");
  EXPECT_STREQ(QXGetErrorMessage(), "Invalid argument passed to DLL function.");
}

} // namespace
