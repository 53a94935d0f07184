/*
 * Validates and holds one server login. The constructor reduces the server URL to an origin,
 * rejects any text holding CR, LF or NUL, and requires a parsable token URL for token-service
 * kinds and a header-safe name with a non-empty secret for key kinds. It then hashes the fields
 * into a fingerprint. Origins come from libcurl's URL parser, and the password is wiped by the
 * destructor.
 */
#include "logins/ServerLogin.h"

#include "common/WipedText.h"
#include "platform_internet/CurlHandles.h"

#include <curl/curl.h>
#include <openssl/evp.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <memory>
#include <stdexcept>

namespace qx::logins {
namespace {

std::string Part(CURLU* url, CURLUPart which, unsigned flags) {
  char* text = nullptr;
  // Any failure, or a part the URL lacks, yields an empty string, so callers test for emptiness
  // instead of error codes.
  if (curl_url_get(url, which, &text, flags) != CURLUE_OK || !text) return {};
  const qx::inet::CurlString owned(text);
  return text;
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

bool HasBreak(const std::string& text) {
  // The length 3 is what puts the NUL into the set; built from the literal alone, the string would
  // end before it.
  return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

// A header or query name: the characters of an HTTP token.
bool IsTokenName(const std::string& name) {
  if (name.empty() || name.size() > 256) return false;
  return std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return std::isalnum(c) ||
           std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
  });
}

// Yields 64 lower-case hex digits, two per digest byte, high nibble first.
std::string Sha256Hex(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

} // namespace

Origin OriginOf(const std::string& url) {
  const qx::inet::UrlHandle handle(curl_url());
  if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return {};
  Origin origin;
  origin.scheme = Lower(Part(handle.get(), CURLUPART_SCHEME, 0));
  origin.host = Lower(Part(handle.get(), CURLUPART_HOST, 0));
  const std::string port = Part(handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (origin.scheme.empty() || origin.host.empty() || port.empty()) return {};
  origin.port = static_cast<unsigned>(std::stoul(port));
  return origin;
}

bool IsLoopbackHost(const std::string& host) {
  std::string bare = host;
  // The brackets of an IPv6 literal such as "[::1]" are stripped first; the size check leaves "[]"
  // as it is.
  if (bare.size() > 2 && bare.front() == '[' && bare.back() == ']')
    bare = bare.substr(1, bare.size() - 2);
  if (Lower(bare) == "localhost") return true;
  in_addr v4{};
  // Accepts any address whose top byte is 127, not only 127.0.0.1.
  if (inet_pton(AF_INET, bare.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  return inet_pton(AF_INET6, bare.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

ServerLogin::ServerLogin(LoginKind kind, std::string serverUrl, std::string tokenUrl,
                         std::string user, std::string password, std::string scope,
                         std::string clientId)
    : m_kind(kind), m_server(OriginOf(serverUrl)), m_tokenUrl(std::move(tokenUrl)),
      m_user(std::move(user)), m_password(std::move(password)), m_scope(std::move(scope)),
      m_clientId(std::move(clientId)) {
  if (m_server.Empty()) throw std::invalid_argument("server URL");
  for (const std::string* text : {&m_tokenUrl, &m_user, &m_password, &m_scope, &m_clientId})
    if (HasBreak(*text)) throw std::invalid_argument("line break");
  if (UsesTokenService(kind) && OriginOf(m_tokenUrl).Empty())
    throw std::invalid_argument("token URL");
  if ((kind == LoginKind::KeyHeader || kind == LoginKind::KeyQuery) &&
      (!IsTokenName(m_user) || m_password.empty()))
    throw std::invalid_argument("key name");
  // The checks above keep every field free of newlines, so joining with '\n' cannot make two
  // different logins hash the same input. The server URL is not part of the hash.
  m_fingerprint = Sha256Hex(std::string(KindWord(kind)) + '\n' + m_tokenUrl + '\n' + m_user + '\n' +
                            m_password + '\n' + m_scope + '\n' + m_clientId);
}

ServerLogin::~ServerLogin() {
  WipeText(m_password);
}

} // namespace qx::logins
