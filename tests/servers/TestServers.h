#pragma once

// Test servers on 127.0.0.1, started and stopped by the tests themselves:
// the scriptable HTTP/HTTPS server (qx_test_server.py), the test
// certificates, and a real proxy (tinyproxy). Failures to start throw
// std::runtime_error. See README.md beside this file.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace qx::test {

// A private directory, removed with its contents at the end.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const noexcept { return m_path; }
  std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
  std::string m_path;
};

// Sets (or, with nullopt, removes) an environment variable for its lifetime.
class ScopedEnv {
public:
  ScopedEnv(std::string name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
  std::string m_name;
  std::optional<std::string> m_old;
};

// Certificates made once per test process with the openssl tool.
struct TestCertificates {
  std::string ca;                              // the test CA's certificate (PEM)
  std::string goodCert, goodKey;               // 127.0.0.1 and localhost, signed by the CA
  std::string expiredCert, expiredKey;         // the same names, signed by the CA, expired
  std::string wrongNameCert, wrongNameKey;     // wrong.invalid, signed by the CA
  std::string selfSignedCert, selfSignedKey;   // 127.0.0.1 and localhost, self-signed
  std::string selfSigned2Cert, selfSigned2Key; // another self-signed one
  std::string byNameCert, byNameKey;           // localhost only, signed by the CA
  std::string byIpCert, byIpKey;               // 127.0.0.1 only, signed by the CA
  std::string clientCert, clientKey;           // a client certificate signed by the CA
  std::string clientP12;                       // the same as PKCS#12 (kClientPassphrase)
  std::string clientBoth;                      // certificate and key in one PEM file

  static const TestCertificates& Get();
};

// The passphrase of TestCertificates::clientP12 (make_test_certs.py).
inline constexpr const char* kClientPassphrase = "qx-client-secret-7";

// Makes the test CA the trusted store of this process's TLS connections, for
// the object's lifetime, through OpenSSL's standard variable SSL_CERT_FILE
// (the internet layer verifies against OpenSSL's default locations, which
// honour it; libcurl itself reads no CA variable).
class TrustTestCa {
public:
  TrustTestCa();

private:
  ScopedEnv m_sslCertFile;
};

enum class TlsCert { None, Good, Expired, WrongName, SelfSigned, SelfSigned2, ByName, ByIp };

// The certificate and key files of `cert` (not None).
std::pair<std::string, std::string> CertificateFiles(TlsCert cert);

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// One scripted answer. The first route whose method (if set) and path (the
// request's path without query; `prefix` for a prefix match) fit answers.
struct Route {
  std::string path = "/";
  bool prefix = false;
  std::string method; // empty: any
  // The query (text after "?") exactly; nullopt: any query or none.
  std::optional<std::string> query;
  // Query parameters that must each occur once with this percent-decoded value.
  std::vector<std::pair<std::string, std::string>> queryParams;
  // Texts that must all occur in the request body's first 64 KiB.
  std::vector<std::string> bodyContains;
  // Request headers that must have exactly these values (an empty value:
  // the header must be absent).
  HeaderList headersEqual;
  // Answers at most this many times (after authentication), then lets the
  // next route answer; 0: no limit. Counted anew when the routes are set.
  int times = 0;

  int status = 200;
  std::string reason; // empty: the standard phrase
  HeaderList headers; // Content-Type defaults to text/plain
  bool noContentType = false;
  std::string body;
  std::optional<std::string> bodyFile;   // answer with this file's bytes
  std::optional<std::uint64_t> bodySize; // generated body: byte i is i % 251
  bool chunked = false;
  std::uint64_t chunkSize = 0; // 0: 64 KiB
  std::vector<int> interim;    // 1xx answers sent first

  int delayBeforeReadMs = 0;    // before the request body is read
  int delayBeforeHeadersMs = 0; // before the answer's head
  int delayBetweenChunksMs = 0;
  std::string drop;                            // "before_headers" or "after_headers": close there
  std::optional<std::uint64_t> dropAfterBytes; // close after so many body bytes
  bool reset = false;                          // a dropped connection is reset, not closed
  bool close = false;                          // Connection: close after the answer

  struct Auth {
    std::string scheme = "Basic"; // or "Digest" (MD5, qop=auth), or "NTLM" (NTLMv2)
    std::string user;
    std::string password;
    std::string realm = "qx-test";
    bool proxy = false; // 407 / Proxy-Authorization instead of 401
    // NTLM only: further users and passwords the server knows.
    std::vector<std::pair<std::string, std::string>> others = {};
  };
  std::optional<Auth> auth; // until the request carries these credentials
};

// A route answering `path` with `body` as text/xml.
inline Route DocumentRoute(const std::string& path, const std::string& body) {
  Route route;
  route.path = path;
  route.headers = {{"Content-Type", "text/xml"}};
  route.body = body;
  return route;
}

struct LoggedRequest {
  int connection = 0; // number of the TCP connection, from 1
  std::string method;
  std::string target; // as sent: path and query (absolute URL through a proxy)
  HeaderList headers;
  std::uint64_t bodyBytes = 0;
  std::string bodySha256; // hex
  std::string bodyStart;  // the first 64 KiB of the body

  // Value of the first header of that name (any case); nullopt if absent.
  std::optional<std::string> Header(const std::string& name) const;
};

// The scriptable HTTP (or HTTPS) server on a free port of 127.0.0.1.
class TestHttpServer {
public:
  // On `port` when not 0 (one another server just left), else a free one.
  explicit TestHttpServer(TlsCert cert = TlsCert::None, int port = 0);
  ~TestHttpServer();
  TestHttpServer(const TestHttpServer&) = delete;
  TestHttpServer& operator=(const TestHttpServer&) = delete;

  void SetRoutes(const std::vector<Route>& routes);
  void AddRoute(const Route& route);

  int Port() const noexcept { return m_port; }
  bool Secure() const noexcept { return m_cert != TlsCert::None; }
  // "http(s)://host:port" + path.
  std::string Url(const std::string& path = "/", const std::string& host = "127.0.0.1") const;
  std::wstring WUrl(const std::string& path = "/", const std::string& host = "127.0.0.1") const;

  int ConnectionCount() const;
  std::vector<LoggedRequest> Requests() const;
  void ClearLog();
  void Stop();

private:
  void WriteRoutes() const;

  TlsCert m_cert;
  TempDir m_dir;
  std::vector<Route> m_routes;
  pid_t m_pid = -1;
  int m_port = 0;
};

// tinyproxy on a free port of 127.0.0.1, with Basic authentication when a
// user is given, logging every request.
class TestProxy {
public:
  explicit TestProxy(const std::string& user = {}, const std::string& password = {});
  ~TestProxy();
  TestProxy(const TestProxy&) = delete;
  TestProxy& operator=(const TestProxy&) = delete;

  int Port() const noexcept { return m_port; }
  std::string HostPort() const { return "127.0.0.1:" + std::to_string(m_port); }
  std::string Log() const;
  // Requests the proxy took for `host` (plain requests and CONNECT tunnels).
  int RequestsFor(const std::string& host) const;
  void Stop();

private:
  TempDir m_dir;
  pid_t m_pid = -1;
  int m_port = 0;
};

// A port on 127.0.0.1 whose listen queue is full and never served, so that a
// new connection waits until the client gives up: for connect time-outs.
class StalledListener {
public:
  StalledListener();
  ~StalledListener();
  StalledListener(const StalledListener&) = delete;
  StalledListener& operator=(const StalledListener&) = delete;
  int Port() const noexcept { return m_port; }

private:
  int m_listener = -1;
  std::vector<int> m_fillers;
  int m_port = 0;
};

// A free TCP port on 127.0.0.1 (nothing listens on it when this returns).
int FreePort();

std::wstring Widen(const std::string& text);

} // namespace qx::test
