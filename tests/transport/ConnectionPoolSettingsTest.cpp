// The connection pool as channels see it: a new channel takes the kept
// connection of the one before, and the host's registry values bound the
// pool or switch it off.

#include "ScopedHostSettings.h"
#include "TestServers.h"
#include "TransportTestSupport.h"

#include "platform_internet/ConnectionPool.h"

#include <quorvex/frame/HostDefaults.h>
#include <quorvex/xmldoc/QXXmlDocument.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace qx::test;

class ConnectionPoolSettings : public ServerTest {
protected:
  void SetUp() override {
    ServerTest::SetUp();
    server->SetRoutes({DocumentRoute("/svc", "<?xml version=\"1.0\"?><Capabilities/>")});
    qx::inet::CloseIdleConnections();
  }
  void TearDown() override {
    QXResetHostDefaults();
    // The next exchange brings the built-in settings back.
    qx::inet::ConfigureConnectionPool({});
    ServerTest::TearDown();
  }
  // `count` documents, each through a new channel.
  static void FetchEachOnANewChannel(int count) {
    for (int i = 0; i < count; ++i) {
      auto web = Open();
      ASSERT_TRUE(web);
      QXXmlDocument* document = nullptr;
      ASSERT_TRUE(web->GetDocument(L"?n=1", document, nullptr, nullptr)) << i;
      delete document;
    }
  }
};

TEST_F(ConnectionPoolSettings, NewChannelsShareOneConnection) {
  FetchEachOnANewChannel(5);
  EXPECT_EQ(server->Requests().size(), 5u);
  EXPECT_EQ(server->ConnectionCount(), 1);
}

TEST_F(ConnectionPoolSettings, RegistryValuesSwitchThePoolOffOrCloseIdleConnections) {
  const struct {
    const char* name;
    std::string value;
    int connections; // for three channels
  } cases[] = {
      {"switched off", RegDword("ConnectionPool", 0), 3},
      {"no idle time", RegDword("ConnectionIdleSeconds", 0), 3},
      {"no idle connection", RegDword("ConnectionsIdleMax", 0), 3},
      {"switched on", RegDword("ConnectionPool", 1), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qx::inet::CloseIdleConnections();
    server->ClearLog();
    ScopedHostSettings settings{c.value};
    FetchEachOnANewChannel(3);
    EXPECT_EQ(server->ConnectionCount(), c.connections);
  }
}

TEST_F(ConnectionPoolSettings, BoundsComeFromTheRegistryOrTheHostDefaults) {
  FetchEachOnANewChannel(1);
  auto pool = qx::inet::ConnectionPoolSettings();
  EXPECT_TRUE(pool.on);
  EXPECT_EQ(pool.perHost, 6u);
  EXPECT_EQ(pool.idleTotal, 64u);
  EXPECT_EQ(pool.idle.count(), 60);
  {
    ScopedHostSettings settings{RegDword("ConnectionsPerHost", 2),
                                RegDword("ConnectionsIdleMax", 9),
                                RegDword("ConnectionIdleSeconds", 15)};
    FetchEachOnANewChannel(1);
    pool = qx::inet::ConnectionPoolSettings();
    EXPECT_EQ(pool.perHost, 2u);
    EXPECT_EQ(pool.idleTotal, 9u);
    EXPECT_EQ(pool.idle.count(), 15);
  }
  ASSERT_EQ(QXSetHostDefaultNumber(L"ConnectionsPerHost", 3), 1);
  ASSERT_EQ(QXSetHostDefaultNumber(L"connectionpool", 0), 1);
  FetchEachOnANewChannel(1);
  pool = qx::inet::ConnectionPoolSettings();
  EXPECT_EQ(pool.perHost, 3u);
  EXPECT_FALSE(pool.on);
  // At least one connection per server, whatever the value says.
  ASSERT_EQ(QXSetHostDefaultNumber(L"ConnectionsPerHost", 0), 1);
  FetchEachOnANewChannel(1);
  EXPECT_EQ(qx::inet::ConnectionPoolSettings().perHost, 1u);
}

} // namespace
