#include "RequestCredentials.h"

#include "AuthChallenge.h"
#include "ConnectionPool.h"
#include "CurlOption.h"
#include "KerberosLogin.h"
#include "Prompts.h"
#include "ProxyRules.h"
#include "RequestCore.h"
#include "RequestText.h"
#include "RequestTls.h"

#include <openssl/crypto.h>

#include <array>
#include <cstdlib>
#include <strings.h>

namespace qx::inet {
namespace {

const char* SchemeName(unsigned long scheme) {
  switch (scheme) {
  case CURLAUTH_DIGEST:
    return "Digest";
  case CURLAUTH_NTLM:
    return "NTLM";
  case CURLAUTH_NEGOTIATE:
    return "Negotiate";
  default:
    return "Basic";
  }
}

void Wipe(std::optional<Credentials>& given) noexcept {
  if (given && !given->password.empty())
    OPENSSL_cleanse(given->password.data(), given->password.size());
}

} // namespace

UrlOrigin OriginOf(const std::string& url) {
  UrlHandle parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return {};
  char* scheme = nullptr;
  char* host = nullptr;
  char* port = nullptr;
  curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0);
  curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0);
  curl_url_get(parsed.get(), CURLUPART_PORT, &port, CURLU_DEFAULT_PORT);
  const CurlString schemeText(scheme), hostText(host), portText(port);
  UrlOrigin origin;
  origin.host = host ? host : "";
  origin.port = port ? static_cast<unsigned>(std::strtoul(port, nullptr, 10)) : 0;
  origin.secure = scheme && std::string_view(scheme) == "https";
  return origin;
}

std::pair<std::string, unsigned> ProxyAddress(const std::optional<std::string>& proxyUrl) {
  if (!proxyUrl || proxyUrl->empty()) return {};
  const UrlOrigin origin = OriginOf(*proxyUrl);
  return {origin.host, origin.port};
}

bool ProxyIsSecure(const std::optional<std::string>& proxyUrl) {
  return proxyUrl && proxyUrl->rfind("https://", 0) == 0;
}

RequestCredentials::RequestCredentials(SessionCore& session, const RequestTarget& target)
    : m_session(session), m_target(target), m_host(CertificateName(target.host)) {}

RequestCredentials::~RequestCredentials() {
  Wipe(m_server);
  Wipe(m_proxy);
}

void RequestCredentials::Apply(CURL* e, const std::optional<std::string>& proxyUrl,
                               bool ticketAllowed) {
  if (!m_server)
    m_server = m_session.FindCredentials(m_target.secure, m_host, m_target.port, false);
  if (!m_proxy && !(proxyUrl && proxyUrl->empty())) {
    const auto [proxyHost, proxyPort] = ProxyAddress(proxyUrl);
    m_proxy = m_session.FindCredentials(ProxyIsSecure(proxyUrl), proxyHost, proxyPort, true);
  }
  // Credentials given explicitly win over the ticket: the connection's own
  // and those the user gave. A streamed body cannot be sent again inside
  // libcurl's own rounds, so it never goes with the ticket.
  const bool ticket = ticketAllowed && TicketLoginAvailable();
  m_ticket = ticket && !m_server && m_target.userName.empty();
  // A login in the proxy's URL (named, or the environment's) is given
  // explicitly too: libcurl answers with it, as before.
  m_proxyLoginInUrl = ProxyEntryHasLogin(
      proxyUrl ? *proxyUrl : EnvironmentProxy(m_target.secure ? "https" : "http"));
  m_proxyTicket = ticket && !m_proxy && !m_proxyLoginInUrl && !(proxyUrl && proxyUrl->empty());
  m_firstChallenge.clear();
  m_firstProxyChallenge.clear();
  if (m_server) {
    SetOption(e, CURLOPT_HTTPAUTH, m_server->scheme);
    SetOption(e, CURLOPT_USERNAME, m_server->user.c_str());
    SetOption(e, CURLOPT_PASSWORD, m_server->password.c_str());
  } else if (m_ticket) {
    // Only a Negotiate challenge is answered, from the ticket; any other
    // leaves the 401 to the prompt.
    // CURLAUTH_ONLY: libcurl waits for the challenge; a lone scheme would
    // otherwise go to every server unasked.
    SetOption(e, CURLOPT_HTTPAUTH, CURLAUTH_NEGOTIATE | CURLAUTH_ONLY);
    SetOption(e, CURLOPT_USERNAME, "");
    SetOption(e, CURLOPT_PASSWORD, "");
  } else {
    SetOption(e, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
    SetOption(e, CURLOPT_USERNAME, nullptr);
    SetOption(e, CURLOPT_PASSWORD, nullptr);
  }
  SetOption(e, CURLOPT_GSSAPI_DELEGATION, KerberosDelegation());
  if (m_proxy) {
    SetOption(e, CURLOPT_PROXYAUTH, m_proxy->scheme);
    SetOption(e, CURLOPT_PROXYUSERNAME, m_proxy->user.c_str());
    SetOption(e, CURLOPT_PROXYPASSWORD, m_proxy->password.c_str());
  } else if (m_proxyTicket) {
    // As for the server: a proxy's Negotiate challenge alone, answered from
    // the ticket when it comes; the empty login lets libcurl take it up.
    SetOption(e, CURLOPT_PROXYAUTH, CURLAUTH_NEGOTIATE | CURLAUTH_ONLY);
    SetOption(e, CURLOPT_PROXYUSERNAME, "");
    SetOption(e, CURLOPT_PROXYPASSWORD, "");
  } else {
    SetOption(e, CURLOPT_PROXYAUTH, CURLAUTH_BASIC);
    SetOption(e, CURLOPT_PROXYUSERNAME, nullptr);
    SetOption(e, CURLOPT_PROXYPASSWORD, nullptr);
  }
}

std::string RequestCredentials::ServerLoginTag() const {
  if (m_server) return LoginTag(m_server->user, m_server->password);
  return m_target.userName.empty() && TicketLoginAvailable() ? TicketLoginTag() : std::string();
}

std::string RequestCredentials::ProxyLoginTag() const {
  if (m_proxy) return LoginTag(m_proxy->user, m_proxy->password);
  return !m_proxyLoginInUrl && TicketLoginAvailable() ? TicketLoginTag() : std::string();
}

bool RequestCredentials::AnsweredByLibcurl(long status) const noexcept {
  return (status == 401 && (m_ticket || (m_server && m_server->scheme != CURLAUTH_BASIC))) ||
         (status == 407 && (m_proxyTicket || (m_proxy && m_proxy->scheme != CURLAUTH_BASIC)));
}

void RequestCredentials::NoteChallenge(const ResponseHead& head) {
  // The first of the attempt: a refusal of the ticket comes as another.
  if (head.status == 401 && m_ticket && m_firstChallenge.empty())
    m_firstChallenge = head.Values("WWW-Authenticate");
  if (head.status == 407 && m_proxyTicket && m_firstProxyChallenge.empty())
    m_firstProxyChallenge = head.Values("Proxy-Authenticate");
}

bool RequestCredentials::TakeConnectionCredentials(const ResponseHead& head) {
  if (head.status != 401 || m_connectionTried || m_target.userName.empty()) return false;
  m_connectionTried = true;
  const auto chosen = ChooseChallenge(ParseChallenges(head.Values("WWW-Authenticate")));
  if (!chosen) return false;
  Wipe(m_server);
  m_server = Credentials{m_target.userName, m_target.password, chosen->curlAuth};
  return true;
}

DWORD RequestCredentials::Ask(const ResponseHead& head, const std::optional<std::string>& proxyUrl,
                              const std::string& answeredUrl) {
  if (head.status != 401 && head.status != 407) return ERROR_SUCCESS;
  const bool proxy = head.status == 407;
  auto offered = ParseChallenges(head.Values(proxy ? "Proxy-Authenticate" : "WWW-Authenticate"));
  // A server or proxy that refused the ticket may offer only Negotiate
  // again: the schemes of its first challenge still take a password.
  if (proxy ? m_proxyTicket : m_ticket) {
    const auto first = ParseChallenges(proxy ? m_firstProxyChallenge : m_firstChallenge);
    offered.insert(offered.end(), first.begin(), first.end());
  }
  const Challenge chosen =
      ChooseChallenge(offered).value_or(Challenge{"Basic", "", CURLAUTH_BASIC});
  // The server that asks is the one that answered: after a redirect, the
  // one the redirect led to, whose realm the question shows.
  UrlOrigin asking{m_host, m_target.port, m_target.secure};
  if (proxy) {
    const auto [proxyHost, proxyPort] = ProxyAddress(proxyUrl);
    asking = UrlOrigin{proxyHost, proxyPort, ProxyIsSecure(proxyUrl)};
  } else if (UrlOrigin reached = OriginOf(answeredUrl); !reached.host.empty()) {
    reached.host = CertificateName(reached.host);
    if (strcasecmp(reached.host.c_str(), m_host.c_str()) != 0 || reached.port != m_target.port ||
        reached.secure != m_target.secure)
      asking = std::move(reached);
  }
  const bool ownServer = !proxy && asking.host == m_host && asking.port == m_target.port &&
                         asking.secure == m_target.secure;
  unsigned& asked = proxy ? m_proxyAsked : m_serverAsked;
  ++asked;
  std::array<char, 512> user{};
  std::array<char, 512> password{};
  QXPrompt prompt{};
  prompt.kind = QXPromptCredentials;
  QXCredentialPrompt& c = prompt.credentials;
  c.server = asking.host.c_str();
  c.port = static_cast<unsigned short>(asking.port);
  c.isProxy = proxy ? 1 : 0;
  c.scheme = SchemeName(chosen.curlAuth);
  c.realm = chosen.realm.c_str();
  c.userName = user.data();
  c.userNameSize = user.size();
  c.password = password.data();
  c.passwordSize = password.size();
  c.isEncrypted = asking.secure ? 1 : 0;
  c.attempt = asked;
  const int answer = AskPromptHandler(prompt);
  user.back() = '\0';
  password.back() = '\0';
  if (answer != QXPromptAccept) {
    OPENSSL_cleanse(password.data(), password.size());
    return ERROR_SUCCESS;
  }
  // The answer goes into an authorization header: a line break is refused.
  if (CredentialsBreakLine(std::string_view(user.data()), std::string_view(password.data()))) {
    OPENSSL_cleanse(password.data(), password.size());
    return ERROR_INVALID_PARAMETER;
  }
  Credentials given{user.data(), password.data(), chosen.curlAuth};
  OPENSSL_cleanse(password.data(), password.size());
  // Kept for the server that asked. This request's resend carries them only
  // to its own server or proxy: libcurl gives a request's credentials to no
  // host a redirect leads to.
  m_session.SaveCredentials(asking.secure, asking.host, asking.port, proxy, given);
  if (!proxy && !ownServer) {
    OPENSSL_cleanse(given.password.data(), given.password.size());
    return ERROR_INTERNET_FORCE_RETRY;
  }
  auto& slot = proxy ? m_proxy : m_server;
  Wipe(slot);
  slot = std::move(given);
  return ERROR_INTERNET_FORCE_RETRY;
}

} // namespace qx::inet
