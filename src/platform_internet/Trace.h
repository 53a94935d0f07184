#pragma once

// The network trace (QXSetTraceHandler): one ExchangeTrace per HTTP request
// or FTP operation turns what libcurl and the request engine see into the
// host's events, with every secret replaced by "***" (SecretMask.h). While
// no handler is installed an exchange checks one atomic flag and does nothing
// else: no debug callback, no text built.

#include <quorvex/platform/TraceHandler.h>

#include <curl/curl.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class CInternetSession;

namespace qx::inet {

struct TlsCheck;

namespace trace {

bool HandlerInstalled() noexcept;
// Identities of sessions and exchanges, unique in the process.
std::uint64_t NewId() noexcept;

} // namespace trace

class ExchangeTrace {
public:
  enum class Protocol { Http, Ftp };

  // A new exchange of `session`; `url` builds its URL, only when traced.
  // A resend (`sameExchange`) keeps the identity of the one before.
  template <class UrlMaker>
  void Begin(std::uint64_t session, Protocol protocol, const UrlMaker& url, bool sameExchange) {
    m_on = trace::HandlerInstalled();
    if (!m_on) return;
    Start(session, protocol, url(), sameExchange);
  }
  bool On() const noexcept { return m_on; }

  // Sets libcurl's verbose output into this trace, or off when not traced.
  void Install(CURL* easy);

  // The proxy chosen by our rules: a URL, "" for none, nullopt when
  // libcurl's environment rules choose (told when it does).
  void Proxy(const std::optional<std::string>& proxy);
  // A connection is ready for the request (HTTP).
  void Connected(CURL* easy, const char* address, int port, const TlsCheck* tls);
  void Redirect(CURL* easy, long status, const std::string& location);
  // Ends the exchange once: bytes of body received and the failure code.
  void End(CURL* easy, std::uint64_t bodyBytes, unsigned error);
  // The exchange is sent again after a wait (`attempt` is the one about to
  // start), for `status` or `error`.
  void Retry(unsigned attempt, unsigned waitMilliseconds, unsigned error, int status) const;

private:
  static int OnDebug(CURL* easy, curl_infotype type, char* data, std::size_t size, void* self);
  void Start(std::uint64_t session, Protocol protocol, std::string url, bool sameExchange);
  void Emit(QXTraceEvent& event) const;
  QXTraceEvent Event(int kind) const;
  void HeaderIn(std::string_view line);
  void HeaderOut(std::string_view text);
  void Note(std::string_view text);
  void FtpConnection(CURL* easy);

  bool m_on = false;
  bool m_open = false; // begun and not yet ended
  Protocol m_protocol = Protocol::Http;
  std::uint64_t m_session = 0;
  std::uint64_t m_exchange = 0;
  std::string m_url;
  std::string m_head; // response lines gathered up to the blank line
  bool m_proxyPending = false;
  // A redirect seen before the verbose output gave its head's last line:
  // told right after that head.
  struct PendingRedirect {
    std::string from, to;
    int status = 0;
  };
  std::optional<PendingRedirect> m_redirect;
  void TellRedirect(const PendingRedirect& redirect);
  bool m_connectionTold = false;
  long m_connects = 0;
};

} // namespace qx::inet
