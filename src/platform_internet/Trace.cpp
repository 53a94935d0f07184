/*
 * Turns libcurl's verbose output and the request engine's calls into trace events for the handler
 * installed process-wide. Start gives an exchange its identity and clears the state of the
 * exchange before it. OnDebug sends libcurl's text, sent headers and received headers to Note,
 * HeaderOut and HeaderIn, while the engine calls Connected, Redirect, Retry and End directly.
 * Every event is built by Event, which stamps the session, the exchange and the masked URL, and is
 * handed to Deliver, which adds a steady-clock time. After End, OnDebug and most other calls drop
 * their input until the next Start.
 */
#include "Trace.h"

#include "CurlHandles.h"
#include "HandlerSlot.h"
#include "SecretMask.h"
#include "SessionCore.h"
#include "TlsCheck.h"

#include <quorvex/platform/Internet.h>

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <strings.h>

namespace qx::inet {
namespace {

HandlerSlot<QXTraceHandlerFunction>& Installed() {
  static HandlerSlot<QXTraceHandlerFunction> slot;
  return slot;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

std::uint64_t NowMicroseconds() noexcept {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

void Deliver(QXTraceEvent& event) {
  // The handler and its data come from the slot as one pair. With none installed, the event is
  // dropped before it is stamped.
  const auto [function, userData] = Installed().Take();
  if (!function) return;
  event.timeMicroseconds = NowMicroseconds();
  try {
    function(&event, userData);
  } catch (...) {
    // A host's display problem must not end the exchange.
  }
}

QXTraceEvent EmptyEvent(int kind) {
  QXTraceEvent event{};
  event.kind = kind;
  // Every text field points at an empty literal, so a handler never reads a null pointer. A
  // firstByteMicroseconds of -1 means no first byte is known, as End also reports.
  event.url = event.text = event.from = event.to = event.address = "";
  event.tls.protocol = event.tls.cipher = event.tls.subject = event.tls.issuer = event.tls.validTo =
      "";
  event.firstByteMicroseconds = -1;
  return event;
}

} // namespace

namespace trace {

bool HandlerInstalled() noexcept {
  return Installed().Present();
}

std::uint64_t NewId() noexcept {
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

} // namespace trace

void ExchangeTrace::Start(std::uint64_t session, Protocol protocol, std::string url,
                          bool sameExchange) {
  // A resend keeps the earlier identity only if there is one. NewId starts at 1, so a zero
  // m_exchange means no exchange began yet, and even a resend then gets a fresh id.
  if (!sameExchange || m_exchange == 0) m_exchange = trace::NewId();
  m_session = session;
  m_protocol = protocol;
  m_url = secret::MaskUrl(url);
  m_open = true;
  m_head.clear();
  m_redirect.reset();
  m_proxyPending = false;
  m_connectionTold = false;
  // Resetting the count lets the first Connected compare libcurl's new-connection count against
  // zero.
  m_connects = 0;
}

void ExchangeTrace::Retry(unsigned attempt, unsigned waitMilliseconds, unsigned error,
                          int status) const {
  if (!m_on) return;
  QXTraceEvent event = Event(QXTraceRetry);
  event.attempt = attempt;
  event.waitMilliseconds = waitMilliseconds;
  event.error = error;
  event.status = status;
  Emit(event);
}

QXTraceEvent ExchangeTrace::Event(int kind) const {
  QXTraceEvent event = EmptyEvent(kind);
  event.session = m_session;
  event.exchange = m_exchange;
  // The event only points into m_url, so the text stays valid only while this trace lives and is
  // not restarted.
  event.url = m_url.c_str();
  return event;
}

void ExchangeTrace::Emit(QXTraceEvent& event) const {
  Deliver(event);
}

void ExchangeTrace::Install(CURL* easy) {
  if (m_on) {
    // OnDebug is static; DEBUGDATA hands it this trace as `self`.
    curl_easy_setopt(easy, CURLOPT_DEBUGFUNCTION, &ExchangeTrace::OnDebug);
    curl_easy_setopt(easy, CURLOPT_DEBUGDATA, this);
    curl_easy_setopt(easy, CURLOPT_VERBOSE, 1L);
  } else {
    // The callback and its data are cleared too, so an easy handle reused by an untraced exchange
    // never calls into a stale trace.
    curl_easy_setopt(easy, CURLOPT_VERBOSE, 0L);
    curl_easy_setopt(easy, CURLOPT_DEBUGFUNCTION, nullptr);
    curl_easy_setopt(easy, CURLOPT_DEBUGDATA, nullptr);
  }
}

// Runs inside libcurl: nothing may escape.
int ExchangeTrace::OnDebug(CURL* easy, curl_infotype type, char* data, std::size_t size,
                           void* self) {
  auto* t = static_cast<ExchangeTrace*>(self);
  if (!t || !t->m_open) return 0;
  try {
    const std::string_view text(data, size);
    switch (type) {
    case CURLINFO_TEXT:
      t->Note(text);
      break;
    case CURLINFO_HEADER_OUT:
      // For FTP, the first sent or received line is the earliest sign that a connection exists, so
      // the connection is told then, once.
      if (t->m_protocol == Protocol::Ftp) t->FtpConnection(easy);
      t->HeaderOut(text);
      break;
    case CURLINFO_HEADER_IN:
      if (t->m_protocol == Protocol::Ftp) t->FtpConnection(easy);
      t->HeaderIn(text);
      break;
    default:
      break;
    }
  } catch (...) {
  }
  return 0;
}

void ExchangeTrace::Note(std::string_view text) {
  // libcurl names the proxy it takes from the environment in this note.
  constexpr std::string_view kEnvProxy = "Uses proxy env variable ";
  // The note is only read while the proxy is left to libcurl's environment rules. The name sits
  // between the first and the last single quote after the prefix.
  if (!m_proxyPending || !StartsWithNoCase(text, kEnvProxy)) return;
  const std::size_t open = text.find("'");
  const std::size_t close = text.rfind("'");
  // The check `close <= open` also rejects a lone quote, because find and rfind then return the
  // same position.
  if (open == std::string_view::npos || close <= open) return;
  Proxy(std::string(text.substr(open + 1, close - open - 1)));
}

void ExchangeTrace::HeaderOut(std::string_view text) {
  if (m_protocol == Protocol::Http) {
    const std::string shown = secret::MaskHeaderLines(text);
    QXTraceEvent event = Event(QXTraceRequest);
    event.text = shown.c_str();
    Emit(event);
    return;
  }
  // One FTP output may hold several commands. Each line, with its newline kept, is masked and told
  // as its own event.
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    end = end == std::string_view::npos ? text.size() : end + 1;
    const std::string shown = secret::MaskFtpCommand(text.substr(start, end - start));
    start = end;
    QXTraceEvent event = Event(QXTraceFtpCommand);
    event.text = shown.c_str();
    Emit(event);
  }
}

void ExchangeTrace::HeaderIn(std::string_view line) {
  if (m_protocol == Protocol::Ftp) {
    const std::string shown = secret::MaskUrl(line);
    QXTraceEvent event = Event(QXTraceFtpReply);
    event.text = shown.c_str();
    // A reply status needs three digits followed by a space or '-', so "230 Logged in" gives 230.
    // Any other line leaves the status at 0.
    if (line.size() >= 4 && (line[3] == ' ' || line[3] == '-') &&
        line.substr(0, 3).find_first_not_of("0123456789") == std::string_view::npos)
      event.status = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
    Emit(event);
    return;
  }
  // HTTP head lines arrive one at a time. They are gathered until the blank line, then the whole
  // head is masked and told as one event.
  m_head.append(line);
  if (line != "\r\n" && line != "\n") return;
  const std::string shown = secret::MaskHeaderLines(m_head);
  m_head.clear();
  QXTraceEvent event = Event(QXTraceResponse);
  event.text = shown.c_str();
  const std::size_t space = shown.find(' ');
  // For "HTTP/1.1 301 Moved", atoi reads from "301 Moved" and gives 301.
  if (StartsWithNoCase(shown, "HTTP/") && space != std::string::npos)
    event.status = std::atoi(shown.c_str() + space + 1);
  Emit(event);
  // A redirect reported while this head was still being gathered is told only now, so it follows
  // its own response.
  if (m_redirect) {
    const PendingRedirect redirect = std::move(*m_redirect);
    m_redirect.reset();
    TellRedirect(redirect);
  }
}

void ExchangeTrace::Proxy(const std::optional<std::string>& proxy) {
  if (!m_on || !m_open) return;
  // nullopt leaves the proxy pending. Either libcurl's note names it, or Connected or End later
  // tell "" for it.
  if (!proxy) {
    m_proxyPending = true;
    return;
  }
  m_proxyPending = false;
  const std::string shown = secret::MaskProxy(*proxy);
  QXTraceEvent event = Event(QXTraceProxy);
  event.text = shown.c_str();
  Emit(event);
}

void ExchangeTrace::Connected(CURL* easy, const char* address, int port, const TlsCheck* tls) {
  if (!m_on || !m_open) return;
  // No environment proxy was named before the connection was ready, so none was used.
  if (m_proxyPending) Proxy(std::string());
  long connects = 0;
  curl_easy_getinfo(easy, CURLINFO_NUM_CONNECTS, &connects);
  // An unchanged count of new connections since the last call means this request runs on a reused
  // connection. For example, a count of 1 followed by 1 again is a reuse.
  const bool reused = connects == m_connects;
  m_connects = connects;
  m_connectionTold = true;
  QXTraceEvent event = Event(QXTraceConnection);
  event.address = address ? address : "";
  event.port = port > 0 ? static_cast<unsigned>(port) : 0;
  event.reused = reused ? 1 : 0;
  Emit(event);

  // TLS details are told only for a new connection, since a reused one finished its handshake
  // earlier.
  if (reused) return;
  const char* scheme = nullptr;
  curl_easy_getinfo(easy, CURLINFO_SCHEME, &scheme);
  if (!scheme || strcasecmp(scheme, "https") != 0) return;
  curl_tlssessioninfo* session = nullptr;
  // The internals are cast to SSL* only when the backend is OpenSSL.
  if (curl_easy_getinfo(easy, CURLINFO_TLS_SSL_PTR, &session) != CURLE_OK || !session ||
      session->backend != CURLSSLBACKEND_OPENSSL || !session->internals)
    return;
  SSL* ssl = static_cast<SSL*>(session->internals);
  QXTraceEvent tlsEvent = Event(QXTraceTls);
  tlsEvent.tls.protocol = SSL_get_version(ssl);
  const char* cipher = SSL_get_cipher_name(ssl);
  tlsEvent.tls.cipher = cipher ? cipher : "";
  CertificateText text;
  // get1 takes a reference, which is freed right after; the strings stay alive in `text` until
  // Emit.
  if (X509* leaf = SSL_get1_peer_certificate(ssl)) {
    text = DescribeCertificate(leaf);
    X509_free(leaf);
  }
  tlsEvent.tls.subject = text.subject.c_str();
  tlsEvent.tls.issuer = text.issuer.c_str();
  tlsEvent.tls.validTo = text.validTo.c_str();
  tlsEvent.tls.acceptedByUser = tls && tls->acceptedByUser ? 1 : 0;
  Emit(tlsEvent);
}

void ExchangeTrace::FtpConnection(CURL* easy) {
  if (m_connectionTold) return;
  m_connectionTold = true;
  char* address = nullptr;
  long port = 0;
  long connects = 0;
  curl_easy_getinfo(easy, CURLINFO_PRIMARY_IP, &address);
  curl_easy_getinfo(easy, CURLINFO_PRIMARY_PORT, &port);
  curl_easy_getinfo(easy, CURLINFO_NUM_CONNECTS, &connects);
  if (!address || !*address) return; // never connected
  QXTraceEvent event = Event(QXTraceConnection);
  event.address = address;
  event.port = port > 0 ? static_cast<unsigned>(port) : 0;
  // For FTP, zero new connections means the operation ran on an existing connection.
  event.reused = connects == 0 ? 1 : 0;
  Emit(event);
}

void ExchangeTrace::Redirect(CURL* easy, long status, const std::string& location) {
  if (!m_on || !m_open) return;
  char* base = nullptr;
  curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &base);
  std::string target = location;
  UrlHandle url(curl_url());
  if (url && base && curl_url_set(url.get(), CURLUPART_URL, base, 0) == CURLUE_OK &&
      curl_url_set(url.get(), CURLUPART_URL, location.c_str(), 0) == CURLUE_OK) {
    char* resolved = nullptr;
    if (curl_url_get(url.get(), CURLUPART_URL, &resolved, 0) == CURLUE_OK) {
      target = resolved;
      curl_free(resolved);
    }
  }
  PendingRedirect redirect{secret::MaskUrl(base ? base : ""), secret::MaskUrl(target),
                           static_cast<int>(status)};
  // If a response head is still being gathered, the redirect waits for HeaderIn to tell it after
  // that head.
  if (m_head.empty())
    TellRedirect(redirect);
  else
    m_redirect = std::move(redirect);
}

void ExchangeTrace::TellRedirect(const PendingRedirect& redirect) {
  QXTraceEvent event = Event(QXTraceRedirect);
  event.from = redirect.from.c_str();
  event.to = redirect.to.c_str();
  event.status = redirect.status;
  Emit(event);
}

void ExchangeTrace::End(CURL* easy, std::uint64_t bodyBytes, unsigned error) {
  if (!m_on || !m_open) return;
  // libcurl names an environment proxy while it sets the connection up;
  // one never named was none.
  if (m_proxyPending) Proxy(std::string());
  if (m_protocol == Protocol::Ftp && easy) FtpConnection(easy);
  m_open = false;
  curl_off_t firstByte = 0;
  // The start-transfer time is read in microseconds. A zero result, or no handle, reports -1.
  if (easy) curl_easy_getinfo(easy, CURLINFO_STARTTRANSFER_TIME_T, &firstByte);
  QXTraceEvent event = Event(QXTraceEnd);
  event.bodyBytes = bodyBytes;
  event.firstByteMicroseconds = firstByte > 0 ? static_cast<std::int64_t>(firstByte) : -1;
  event.error = error;
  Emit(event);
}

} // namespace qx::inet

extern "C" void QXSetTraceHandler(QXTraceHandlerFunction handler, void* userData) {
  // The third argument records whether a handler is now set. After a null handler, Begin sees none
  // and later exchanges trace nothing.
  qx::inet::Installed().Set(handler, userData, handler != nullptr);
}
