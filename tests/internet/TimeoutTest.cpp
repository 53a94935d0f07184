// The session's connect, send and receive time-outs.

#include "InternetTestSupport.h"

#include <quorvex/platform/LastError.h>

#include <gtest/gtest.h>

namespace {

using namespace qx::test;

class Timeouts : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(session.SetOption(INTERNET_OPTION_CONNECT_TIMEOUT, 400));
    ASSERT_TRUE(session.SetOption(INTERNET_OPTION_SEND_TIMEOUT, 400));
    ASSERT_TRUE(session.SetOption(INTERNET_OPTION_RECEIVE_TIMEOUT, 400));
  }
  CInternetSession session{L"qx-test", 1, INTERNET_OPEN_TYPE_DIRECT};
};

TEST_F(Timeouts, OptionsAreKeptInMilliseconds) {
  DWORD value = 0;
  ASSERT_TRUE(session.QueryOption(INTERNET_OPTION_RECEIVE_TIMEOUT, value));
  EXPECT_EQ(value, 400u);
  DWORD ms = 30000;
  ASSERT_TRUE(session.SetOption(INTERNET_OPTION_SEND_TIMEOUT, &ms, sizeof ms));
  ASSERT_TRUE(session.QueryOption(INTERNET_OPTION_SEND_TIMEOUT, value));
  EXPECT_EQ(value, 30000u);
  EXPECT_FALSE(session.SetOption(INTERNET_OPTION_SEND_TIMEOUT, &ms, 2));
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_BAD_OPTION_LENGTH);
  EXPECT_FALSE(session.SetOption(12345, &ms, sizeof ms));
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_INVALID_OPTION);
}

TEST_F(Timeouts, ConnectTimeOut) {
  StalledListener stalled;
  auto ex = Open(session, "http://127.0.0.1:" + std::to_string(stalled.Port()) + "/");
  EXPECT_EQ(ThrownCode([&] { ex.file->SendRequest(); }), ERROR_INTERNET_TIMEOUT);
}

TEST_F(Timeouts, ReceiveTimeOutWaitingForTheAnswer) {
  TestHttpServer server;
  Route slow;
  slow.delayBeforeHeadersMs = 3000;
  server.AddRoute(slow);
  auto ex = Open(session, server.Url("/"));
  EXPECT_EQ(ThrownCode([&] { ex.file->SendRequest(); }), ERROR_INTERNET_TIMEOUT);
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_TIMEOUT);
}

TEST_F(Timeouts, ReceiveTimeOutInsideTheBody) {
  TestHttpServer server;
  Route stalling;
  stalling.bodySize = 4096;
  stalling.chunkSize = 1024;
  stalling.delayBetweenChunksMs = 3000;
  server.AddRoute(stalling);
  auto ex = Open(session, server.Url("/"));
  ASSERT_TRUE(ex.file->SendRequest());
  char block[4096];
  // The first piece fills a block of its size; a whole block waits for the
  // stalled rest.
  EXPECT_EQ(ex.file->Read(block, 1024), 1024u);
  EXPECT_EQ(ThrownCode([&] { ex.file->Read(block, sizeof block); }), ERROR_INTERNET_TIMEOUT);
}

TEST_F(Timeouts, SendTimeOutWhenTheServerTakesNoBody) {
  TestHttpServer server;
  Route deaf;
  deaf.delayBeforeReadMs = 10000;
  server.AddRoute(deaf);
  // Only the send time-out can end this early: the answer would come.
  ASSERT_TRUE(session.SetOption(INTERNET_OPTION_RECEIVE_TIMEOUT, 60000));
  constexpr DWORD kSize = 256u << 20;
  const std::vector<char> block(64 * 1024, 'u');
  auto ex = Open(session, server.Url("/"), L"POST");
  const DWORD code = ThrownCode([&] {
    ex.file->SendRequestEx(kSize);
    for (DWORD sent = 0; sent < kSize; sent += static_cast<DWORD>(block.size()))
      ex.file->Write(block.data(), static_cast<UINT>(block.size()));
  });
  EXPECT_EQ(code, ERROR_INTERNET_TIMEOUT);
}

} // namespace
