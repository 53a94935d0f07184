// TLS 1.2 is the lowest version spoken, whatever the system's OpenSSL
// settings allow. This program runs under settings that allow TLS 1.0 and
// 1.1 (old_protocols.cnf through OPENSSL_CONF, set by CTest).

#include "InternetTestSupport.h"

#include "servers/NginxTlsSites.h"

#include <gtest/gtest.h>

#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

namespace {

using namespace qx::test;

// The protocol version a plain OpenSSL client with the process's settings
// agrees with the server on; 0 when the handshake fails.
int HandshakeVersion(int port) {
  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> ctx(SSL_CTX_new(TLS_client_method()),
                                                        SSL_CTX_free);
  if (!ctx) return 0;
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int version = 0;
  if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(ctx.get()), SSL_free);
    SSL_set_fd(ssl.get(), s);
    if (SSL_connect(ssl.get()) == 1) version = SSL_version(ssl.get());
  }
  close(s);
  return version;
}

TEST(TlsFloor, ServerOfferingOnlyTls11IsRefusedWhereTheSystemAllowsIt) {
  ASSERT_NE(std::getenv("OPENSSL_CONF"), nullptr);
  TrustTestCa trust;
  NginxSite old;
  old.cert = TlsCert::Good;
  old.protocols = "TLSv1.1";
  old.ciphers = "DEFAULT@SECLEVEL=0";
  old.locations = "location / { return 200 \"old\"; }";
  NginxSite current = old;
  current.protocols = "TLSv1.2";
  current.locations = "location / { return 200 \"current\"; }";
  NginxTlsSites nginx({old, current});
  // The system's settings here would speak TLS 1.1 with that server.
  ASSERT_EQ(HandshakeVersion(nginx.Port(0)), TLS1_1_VERSION);

  CInternetSession session(L"qx-test", 1, INTERNET_OPEN_TYPE_DIRECT);
  auto refused = Open(session, nginx.Url(0, "/"));
  EXPECT_EQ(ThrownCode([&] { refused.file->SendRequest(); }),
            ERROR_INTERNET_SECURITY_CHANNEL_ERROR);
  EXPECT_TRUE(nginx.Requests(0).empty());

  auto served = Open(session, nginx.Url(1, "/"));
  ASSERT_TRUE(served.file->SendRequest());
  EXPECT_EQ(ReadAll(*served.file), "current");
}

} // namespace
