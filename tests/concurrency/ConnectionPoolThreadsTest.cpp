// Threads that each make a new channel for every exchange, all taking their
// connections from the process's pool at once, with fewer connections per
// server than threads: the threads wait for each other's connections. Under
// ThreadSanitizer any unsynchronised use of the pool shows up as a report.

#include "servers/OwnedHandles.h"
#include "servers/TestServers.h"

#include <quorvex/frame/HostDefaults.h>
#include <quorvex/transport/WebCommunicate.h>
#include <quorvex/xmldoc/QXXmlDocument.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace qx::test;

namespace {

constexpr int kThreads = 6;
constexpr int kExchangesPerThread = 25;
constexpr unsigned kPerHost = 2;

TEST(ConnectionPoolThreads, NewChannelsOfManyThreadsShareTheBoundedConnections) {
  TrustTestCa trust;
  TestHttpServer server(TlsCert::Good);
  server.SetRoutes({DocumentRoute("/tile", "<?xml version=\"1.0\"?><Tile/>")});
  ASSERT_EQ(QXSetHostDefaultNumber(L"ConnectionsPerHost", kPerHost), 1);

  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kExchangesPerThread; ++i) {
        const WebHandle web(WebCommunicate::Create(server.WUrl("/tile").c_str(), nullptr, false));
        QXXmlDocument* document = nullptr;
        if (!web || !web->GetDocument(L"", document, nullptr, nullptr)) ++failures;
        delete document;
      }
    });
  }
  for (auto& thread : threads)
    thread.join();
  QXResetHostDefaults();

  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(server.Requests().size(), std::size_t{kThreads * kExchangesPerThread});
  EXPECT_LE(server.ConnectionCount(), static_cast<int>(kPerHost));
}

} // namespace
