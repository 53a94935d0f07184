#pragma once

// The credential decisions of one request: which credentials go on the
// handle, when the connection's own answer a challenge, and the question put
// to the host when a server or proxy asks for more.

#include "ResponseHead.h"
#include "SessionCore.h"

#include <quorvex/platform/WinTypes.h>

#include <curl/curl.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qx::inet {

struct RequestTarget;

class RequestCredentials {
public:
  RequestCredentials(SessionCore& session, const RequestTarget& target);
  ~RequestCredentials();
  RequestCredentials(const RequestCredentials&) = delete;
  RequestCredentials& operator=(const RequestCredentials&) = delete;

  // Puts the credentials known for the server and for the proxy named by
  // `proxyUrl` (null: none chosen here) on the handle; without any for the
  // server or the proxy, and where `ticketAllowed`, the user's Kerberos
  // ticket answers its Negotiate challenge.
  void Apply(CURL* easy, const std::optional<std::string>& proxyUrl, bool ticketAllowed);

  // Whether libcurl may answer a challenge with this status itself (a scheme
  // past Basic takes more than one round).
  bool AnsweredByLibcurl(long status) const noexcept;

  // Notes the challenge of a head that libcurl answers itself (the ticket's
  // round), for the question asked if the answer is refused.
  void NoteChallenge(const ResponseHead& head);

  // Whether the connection's own credentials, not yet tried, now answer the
  // challenge of `head`; the request is then sent again.
  bool TakeConnectionCredentials(const ResponseHead& head);

  // Asks the host's prompt handler for the credentials that `head` (a 401 or
  // 407) asks for, naming the server that answered at `answeredUrl` (or the
  // proxy) and telling it whether the link is encrypted and how many times
  // this request asked before; ERROR_INTERNET_FORCE_RETRY when given,
  // ERROR_INVALID_PARAMETER when the answer holds a line break.
  DWORD Ask(const ResponseHead& head, const std::optional<std::string>& proxyUrl,
            const std::string& answeredUrl);

  // The credentials the server is answered with, if any.
  const std::optional<Credentials>& Server() const noexcept { return m_server; }
  // The credentials the proxy is answered with, if any.
  const std::optional<Credentials>& Proxy() const noexcept { return m_proxy; }
  // Who a connection of the request may speak as, to the server and to the
  // proxy, for the pool's key (PoolKey): the LoginTag of the credentials,
  // else the ticket's tag where libcurl can answer with a ticket, else "".
  // The ticket's holds whether or not this request offers it: a tunnel the
  // ticket opened may carry a streamed body of the same user.
  std::string ServerLoginTag() const;
  std::string ProxyLoginTag() const;

private:
  SessionCore& m_session;
  const RequestTarget& m_target;
  std::string m_host; // the server's name as credentials are kept for it
  std::optional<Credentials> m_server;
  std::optional<Credentials> m_proxy;
  bool m_connectionTried = false;
  bool m_ticket = false;      // the ticket answers the server's Negotiate challenge
  bool m_proxyTicket = false; // and the proxy's
  bool m_proxyLoginInUrl = false;
  std::vector<std::string> m_firstChallenge;
  std::vector<std::string> m_firstProxyChallenge;
  unsigned m_serverAsked = 0;
  unsigned m_proxyAsked = 0;
};

struct UrlOrigin {
  std::string host; // as the URL gives it (an IPv6 literal in brackets)
  unsigned port = 0;
  bool secure = false; // https
};
// Scheme, host and port of `url`; an empty host when it cannot be parsed.
UrlOrigin OriginOf(const std::string& url);

// Host and port of the proxy that `proxyUrl` names; empty when it names none
// (a proxy from the environment is libcurl's own).
std::pair<std::string, unsigned> ProxyAddress(const std::optional<std::string>& proxyUrl);
// Whether that proxy is reached over TLS.
bool ProxyIsSecure(const std::optional<std::string>& proxyUrl);

} // namespace qx::inet
