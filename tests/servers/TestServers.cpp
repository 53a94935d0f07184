/*
 * Starts the local test servers, makes the test certificates and turns their files into data the
 * tests can check. TestHttpServer writes its routes as JSON into routes.json before it spawns the
 * Python server, then learns the port through WaitForPortFile. SetRoutes and AddRoute rewrite that
 * file while the server runs. Requests and ConnectionCount parse the server's line-based
 * requests.log, and TestProxy drives tinyproxy through a generated config file and its log. The
 * certificates are made once, on first use, by a static CertificateStore that
 * TestCertificates::Get, CertificateFiles and TrustTestCa share.
 */
#include "TestServers.h"
#include "ServerProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace qx::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Directory of the Python server scripts, taken from the macro QX_TEST_SERVERS_DIR; every spawn
// below builds its script path from it.
const std::string kServersDir = QX_TEST_SERVERS_DIR;

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what);
}

// Writes to path + ".tmp" and then renames it over path. A rename inside one directory replaces
// the file in one step, so a reader of routes.json sees either the old or the new text and never a
// partial one.
void WriteFileAtomically(const std::string& path, const std::string& text) {
  const std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << text;
    // The stream is checked while still open, after the write; the error names the temporary file,
    // and path is left unchanged.
    if (!out) Fail("cannot write " + tmp);
  }
  fs::rename(tmp, path);
}

bool CanConnect(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return ok;
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (const unsigned char c : text) {
    switch (c) {
    case '"':
      out += "\\\"";
      break;
    case '\\':
      out += "\\\\";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\r':
      out += "\\r";
      break;
    case '\t':
      out += "\\t";
      break;
    default:
      if (c < 0x20) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04x", c);
        out += buf;
      } else {
        out += static_cast<char>(c);
      }
    }
  }
  return out + "\"";
}

// Serialises one Route for the scripted server. path, prefix, status, headers (possibly []) and
// body are always written. Every other key is written only when it differs from its default, so
// the server applies its own default for it. Optional numbers such as body_size are written
// whenever they are set, even when the value is 0, while times, chunk_size and the delays are left
// out at 0.
std::string RouteJson(const Route& r) {
  std::ostringstream j;
  j << "{\"path\":" << JsonString(r.path) << ",\"prefix\":" << (r.prefix ? "true" : "false");
  if (!r.method.empty()) j << ",\"method\":" << JsonString(r.method);
  if (r.query) j << ",\"query\":" << JsonString(*r.query);
  if (!r.queryParams.empty()) {
    j << ",\"query_params\":{";
    for (std::size_t i = 0; i < r.queryParams.size(); ++i)
      j << (i ? "," : "") << JsonString(r.queryParams[i].first) << ":"
        << JsonString(r.queryParams[i].second);
    j << "}";
  }
  if (!r.bodyContains.empty()) {
    j << ",\"body_contains\":[";
    for (std::size_t i = 0; i < r.bodyContains.size(); ++i)
      j << (i ? "," : "") << JsonString(r.bodyContains[i]);
    j << "]";
  }
  if (!r.headersEqual.empty()) {
    j << ",\"headers_equal\":[";
    for (std::size_t i = 0; i < r.headersEqual.size(); ++i)
      j << (i ? "," : "") << "[" << JsonString(r.headersEqual[i].first) << ","
        << JsonString(r.headersEqual[i].second) << "]";
    j << "]";
  }
  if (r.times > 0) j << ",\"times\":" << r.times;
  j << ",\"status\":" << r.status;
  if (!r.reason.empty()) j << ",\"reason\":" << JsonString(r.reason);
  j << ",\"headers\":[";
  for (std::size_t i = 0; i < r.headers.size(); ++i)
    j << (i ? "," : "") << "[" << JsonString(r.headers[i].first) << ","
      << JsonString(r.headers[i].second) << "]";
  j << "]";
  if (r.noContentType) j << ",\"no_content_type\":true";
  j << ",\"body\":" << JsonString(r.body);
  if (r.bodyFile) j << ",\"body_file\":" << JsonString(*r.bodyFile);
  if (r.bodySize) j << ",\"body_size\":" << *r.bodySize;
  if (r.chunked) j << ",\"chunked\":true";
  if (r.chunkSize) j << ",\"chunk_size\":" << r.chunkSize;
  if (!r.interim.empty()) {
    j << ",\"interim\":[";
    for (std::size_t i = 0; i < r.interim.size(); ++i)
      j << (i ? "," : "") << r.interim[i];
    j << "]";
  }
  if (r.delayBeforeReadMs) j << ",\"delay_before_read_ms\":" << r.delayBeforeReadMs;
  if (r.delayBeforeHeadersMs) j << ",\"delay_before_headers_ms\":" << r.delayBeforeHeadersMs;
  if (r.delayBetweenChunksMs) j << ",\"delay_between_chunks_ms\":" << r.delayBetweenChunksMs;
  if (!r.drop.empty()) j << ",\"drop\":" << JsonString(r.drop);
  if (r.dropAfterBytes) j << ",\"drop_after_bytes\":" << *r.dropAfterBytes;
  if (r.reset) j << ",\"reset\":true";
  if (r.close) j << ",\"close\":true";
  if (r.auth) {
    j << ",\"auth\":{\"scheme\":" << JsonString(r.auth->scheme)
      << ",\"user\":" << JsonString(r.auth->user)
      << ",\"password\":" << JsonString(r.auth->password)
      << ",\"realm\":" << JsonString(r.auth->realm)
      << ",\"proxy\":" << (r.auth->proxy ? "true" : "false") << ",\"others\":[";
    for (std::size_t i = 0; i < r.auth->others.size(); ++i)
      j << (i ? "," : "") << "[" << JsonString(r.auth->others[i].first) << ","
        << JsonString(r.auth->others[i].second) << "]";
    j << "]}";
  }
  j << "}";
  return j.str();
}

std::string Unescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      const char n = text[++i];
      out += n == 'r' ? '\r' : n == 'n' ? '\n' : n;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Decodes pairs of hex digits into bytes ("4142" gives "AB"); an odd last digit is ignored, and
// std::stoi throws on a pair that is not hex.
std::string FromHex(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// ASCII case-insensitive equality, used for header names; strings of different lengths never
// match.
bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Built once by the static in TestCertificates::Get. The constructor runs make_test_certs.py to
// completion through waitpid and throws with the script's output if it does not exit with status
// 0. The TempDir member keeps the files until the process ends.
struct CertificateStore {
  TempDir dir;
  TestCertificates certs;
  CertificateStore() {
    const std::string log = dir.File("openssl.log");
    pid_t pid = SpawnProcess({"python3", kServersDir + "/make_test_certs.py", dir.Path()}, log);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      Fail("making the test certificates failed: " + ReadWholeFile(log));
    auto f = [&](const char* name) { return dir.File(name); };
    // Aggregate order: these paths must follow the field order of TestCertificates exactly,
    // because each one lands in the field at its position.
    certs = {f("ca.pem"),         f("good.pem"),        f("good.key"),        f("expired.pem"),
             f("expired.key"),    f("wrongname.pem"),   f("wrongname.key"),   f("selfsigned.pem"),
             f("selfsigned.key"), f("selfsigned2.pem"), f("selfsigned2.key"), f("byname.pem"),
             f("byname.key"),     f("byip.pem"),        f("byip.key"),        f("client.pem"),
             f("client.key"),     f("client.p12"),      f("client-both.pem")};
  }
};

} // namespace

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  // Uses TMPDIR unless it is unset or empty; mkdtemp replaces the XXXXXX in place in the writable
  // buffer that pattern.data() gives.
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/qx-test-XXXXXX";
  if (!mkdtemp(pattern.data())) Fail("mkdtemp failed");
  m_path = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing when removal fails.
  fs::remove_all(m_path, ec);
}

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value)
    : m_name(std::move(name)) {
  // The previous value is saved before any change, so the destructor can restore it; m_old stays
  // empty when the variable was unset.
  if (const char* old = std::getenv(m_name.c_str())) m_old = old;
  if (value)
    setenv(m_name.c_str(), value->c_str(), 1);
  else
    unsetenv(m_name.c_str());
}

ScopedEnv::~ScopedEnv() {
  // Restores the saved value, or removes the variable if it was unset at construction, whatever
  // happened to it in between.
  if (m_old)
    setenv(m_name.c_str(), m_old->c_str(), 1);
  else
    unsetenv(m_name.c_str());
}

// A function-local static, so the certificates are made on the first call only, with
// initialisation serialised across threads.
const TestCertificates& TestCertificates::Get() {
  static CertificateStore store;
  return store.certs;
}

// Maps the enum to a file pair by position: the array follows the enum order without None, so the
// index is the enum value minus 1. For example, TlsCert::ByIp is 7 and gives files[6], the byIp
// pair.
std::pair<std::string, std::string> CertificateFiles(TlsCert cert) {
  const auto& c = TestCertificates::Get();
  const std::pair<std::string, std::string> files[] = {{c.goodCert, c.goodKey},
                                                       {c.expiredCert, c.expiredKey},
                                                       {c.wrongNameCert, c.wrongNameKey},
                                                       {c.selfSignedCert, c.selfSignedKey},
                                                       {c.selfSigned2Cert, c.selfSigned2Key},
                                                       {c.byNameCert, c.byNameKey},
                                                       {c.byIpCert, c.byIpKey}};
  if (cert == TlsCert::None) Fail("no certificate for TlsCert::None");
  return files[static_cast<int>(cert) - 1];
}

// Building m_sslCertFile calls Get first, so the certificates exist before SSL_CERT_FILE points at
// the CA file.
TrustTestCa::TrustTestCa() : m_sslCertFile("SSL_CERT_FILE", TestCertificates::Get().ca) {}

std::optional<std::string> LoggedRequest::Header(const std::string& name) const {
  for (const auto& [n, v] : headers)
    if (SameName(n, name)) return v;
  return std::nullopt;
}

// routes.json must exist before the spawn because its path is passed on the command line. If
// WaitForPortFile throws, it has already stopped the server, which matters because a throwing
// constructor runs no destructor.
TestHttpServer::TestHttpServer(TlsCert cert, int port) : m_cert(cert) {
  WriteRoutes();
  std::vector<std::string> args = {
      "python3", kServersDir + "/qx_test_server.py", "--routes",    m_dir.File("routes.json"),
      "--log",   m_dir.File("requests.log"),         "--port-file", m_dir.File("port")};
  if (port != 0) args.insert(args.end(), {"--port", std::to_string(port)});
  if (cert != TlsCert::None) {
    const auto [certFile, keyFile] = CertificateFiles(cert);
    args.insert(args.end(), {"--cert", certFile, "--key", keyFile});
  }
  m_pid = SpawnProcess(args, m_dir.File("server.out"));
  m_port = WaitForPortFile(m_pid, m_dir.File("port"), m_dir.File("server.out"), "the test server");
}

TestHttpServer::~TestHttpServer() {
  Stop();
}

void TestHttpServer::Stop() {
  StopProcess(m_pid);
}

void TestHttpServer::SetRoutes(const std::vector<Route>& routes) {
  m_routes = routes;
  WriteRoutes();
}

void TestHttpServer::AddRoute(const Route& route) {
  m_routes.push_back(route);
  WriteRoutes();
}

// Routes keep their order in the file, one per line, and the server tries them in that order.
void TestHttpServer::WriteRoutes() const {
  std::string json = "{\"routes\":[";
  for (std::size_t i = 0; i < m_routes.size(); ++i)
    json += (i ? ",\n" : "\n") + RouteJson(m_routes[i]);
  json += "]}\n";
  WriteFileAtomically(m_dir.File("routes.json"), json);
}

std::string TestHttpServer::Url(const std::string& path, const std::string& host) const {
  return std::string(Secure() ? "https://" : "http://") + host + ":" + std::to_string(m_port) +
         path;
}

std::wstring TestHttpServer::WUrl(const std::string& path, const std::string& host) const {
  return Widen(Url(path, host));
}

// Counts log lines that begin with "CONNECTION " (rfind at position 0 is a starts-with test).
int TestHttpServer::ConnectionCount() const {
  std::istringstream in(ReadWholeFile(m_dir.File("requests.log")));
  int count = 0;
  for (std::string line; std::getline(in, line);)
    if (line.rfind("CONNECTION ", 0) == 0) ++count;
  return count;
}

// Reads log records of the form REQUEST conn method target, then HEADER name: value lines, an
// optional BODY line, and END. A request is added only when its END line is read, so one still
// being written is left out. current is reset at each REQUEST line, so headers never carry over
// from one request to the next.
std::vector<LoggedRequest> TestHttpServer::Requests() const {
  std::vector<LoggedRequest> requests;
  std::istringstream in(ReadWholeFile(m_dir.File("requests.log")));
  LoggedRequest current;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("REQUEST ", 0) == 0) {
      current = LoggedRequest{};
      // 8 is the length of "REQUEST "; the target is the rest of the line after the method, so it
      // may contain spaces.
      std::istringstream fields(line.substr(8));
      std::string target;
      fields >> current.connection >> current.method;
      std::getline(fields >> std::ws, target);
      current.target = Unescape(target);
    } else if (line.rfind("HEADER ", 0) == 0) {
      // The header name ends at the first ": " after the 7-character "HEADER " prefix; a line
      // without that separator is skipped.
      const auto colon = line.find(": ", 7);
      if (colon != std::string::npos)
        current.headers.emplace_back(line.substr(7, colon - 7), Unescape(line.substr(colon + 2)));
    } else if (line.rfind("BODY ", 0) == 0) {
      std::istringstream fields(line.substr(5));
      std::string hex;
      // BODY gives the byte count, the SHA-256 hex and the hex of the first body bytes, which
      // FromHex turns back into raw bytes.
      fields >> current.bodyBytes >> current.bodySha256 >> hex;
      current.bodyStart = FromHex(hex);
    } else if (line == "END") {
      requests.push_back(current);
    }
  }
  return requests;
}

void TestHttpServer::ClearLog() {
  // A temporary ofstream in trunc mode empties the log and closes it at once.
  std::ofstream(m_dir.File("requests.log"), std::ios::trunc);
}

TestProxy::TestProxy(const std::string& user, const std::string& password) {
  // The port is chosen first because tinyproxy reads it from the config rather than reporting it.
  m_port = FreePort();
  std::ostringstream conf;
  conf << "Port " << m_port << "\nListen 127.0.0.1\nTimeout 600\n"
       << "LogFile \"" << m_dir.File("proxy.log") << "\"\nLogLevel Connect\n"
       << "PidFile \"" << m_dir.File("proxy.pid") << "\"\n"
       << "MaxClients 100\nAllow 127.0.0.1\nDisableViaHeader Yes\n";
  if (!user.empty()) conf << "BasicAuth " << user << " " << password << "\n";
  WriteFileAtomically(m_dir.File("tinyproxy.conf"), conf.str());
  // -d keeps tinyproxy in the foreground, so m_pid is the proxy itself and StopProcess reaches it.
  m_pid = SpawnProcess({"tinyproxy", "-d", "-c", m_dir.File("tinyproxy.conf")},
                       m_dir.File("proxy.out"));
  // Polls for a connection every 10 ms for up to 15 seconds. If the proxy ends first,
  // ProcessExited has already reaped it, so m_pid is cleared before throwing with its output. On a
  // timeout, the proxy is stopped first.
  const auto deadline = Clock::now() + std::chrono::seconds(15);
  while (!CanConnect(m_port)) {
    if (ProcessExited(m_pid)) {
      m_pid = -1;
      Fail("tinyproxy ended: " + ReadWholeFile(m_dir.File("proxy.out")));
    }
    if (Clock::now() > deadline) {
      StopProcess(m_pid);
      Fail("tinyproxy did not start");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

TestProxy::~TestProxy() {
  Stop();
}

void TestProxy::Stop() {
  StopProcess(m_pid);
}

std::string TestProxy::Log() const {
  return ReadWholeFile(m_dir.File("proxy.log"));
}

// Counts log lines containing "Request (file descriptor" by the text after "): ". A line matches
// when it holds an absolute URL with the host followed by ':' or '/', or begins with CONNECT
// host:. The delimiter keeps host "a.b" from matching "a.bc".
int TestProxy::RequestsFor(const std::string& host) const {
  std::istringstream in(Log());
  int count = 0;
  for (std::string line; std::getline(in, line);) {
    const auto at = line.find("): ");
    if (line.find("Request (file descriptor") == std::string::npos || at == std::string::npos)
      continue;
    const std::string request = line.substr(at + 3);
    if (request.find("://" + host + ":") != std::string::npos ||
        request.find("://" + host + "/") != std::string::npos ||
        request.rfind("CONNECT " + host + ":", 0) == 0)
      ++count;
  }
  return count;
}

StalledListener::StalledListener() {
  m_listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Binds port 0 on loopback so the system picks the port, which getsockname then reads back.
  if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(m_listener, 0) != 0)
    Fail("cannot listen");
  socklen_t len = sizeof addr;
  getsockname(m_listener, reinterpret_cast<sockaddr*>(&addr), &len);
  m_port = ntohs(addr.sin_port);
  // Four non-blocking connects are never accepted. Together with a backlog of 0 they keep the
  // queue full, and the 100 ms sleep gives the handshakes time to settle before Port is used. The
  // result of each connect, normally in progress, is not checked.
  for (int i = 0; i < 4; ++i) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    m_fillers.push_back(fd);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

StalledListener::~StalledListener() {
  for (const int fd : m_fillers)
    close(fd);
  if (m_listener >= 0) close(m_listener);
}

// Binds port 0 to obtain a port the system considers free, reads it, and closes the socket so
// nothing listens on it at return.
int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
    Fail("cannot find a free port");
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

// Decodes UTF-8 by lead byte: extra is the number of continuation bytes, and the lead keeps its
// low 5, 4 or 3 bits. For "é" (C3 A9), extra is 1 and cp is 0xC3 & 0x1F = 3, then (3 << 6) | 0x29
// = 0xE9. A sequence cut off at the end of text keeps the bits read so far.
std::wstring Widen(const std::string& text) {
  std::wstring out;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    ++i;
    for (; extra > 0 && i < text.size(); --extra, ++i)
      cp = (cp << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
    out += static_cast<wchar_t>(cp);
  }
  return out;
}

} // namespace qx::test
