#include "RequestCore.h"
#include "DecodingBound.h"
#include "RequestFacts.h"

#include "CurlOption.h"
#include "InternetErrors.h"
#include "RequestTls.h"
#include "SecretMask.h"

#include "common/WipedText.h"

#include <quorvex/platform/Exceptions.h>
#include <quorvex/platform/LastError.h>

#include <openssl/crypto.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

namespace qx::inet {
namespace {

// libcurl receives up to kReceiveBuffer bytes per system call and hands them
// over in pieces of at most CURL_MAX_WRITE_SIZE. The ring holds several such
// reads, so that one perform seldom fills it; a transfer paused on a full
// ring resumes only when the ring can take a whole receive buffer, since
// libcurl copies what it could not deliver again at every refusal.
constexpr long kReceiveBuffer = 128L * 1024;
constexpr std::size_t kRingSize = 8 * kReceiveBuffer;
// A batch runs a hundred transfers at once, mostly small ones, and moves
// each ring's bytes out at every turn of its loop: smaller reads, and a ring
// of two of them, cost little for each (libcurl's buffer is wiped when it is
// freed).
constexpr long kBatchReceiveBuffer = 32L * 1024;
constexpr std::size_t kBatchRingSize = 2 * kBatchReceiveBuffer;
// A paused transfer keeps in libcurl whatever the rest of the current read
// decodes to, without asking us: reads of a body being decoded are kept
// small, so that a hostile one costs at most about a thousand times this
// before the decoding bound sees it.
constexpr long kDecodingReceiveBuffer = 16L * 1024;
// Write gathers the caller's blocks into pieces of this size for libcurl,
// which sends from a buffer of the same size; a smaller body needs no more
// than itself, down to libcurl's smallest upload buffer. Measured here, 1 MiB
// pieces sent a large body steadily, where 256 KiB ones swung by half from
// run to run.
constexpr std::size_t kUploadPiece = std::size_t{1024} * 1024;
constexpr std::size_t kSmallestUploadPiece = std::size_t{16} * 1024;
constexpr long kMaxRedirects = 10;
// What Close reads on to keep the connection for the next request.
constexpr std::size_t kDrainLimit = 1 << 20;
constexpr auto kDrainTime = std::chrono::seconds(2);

// The body's length as the head announces it; -1 when it does not.
std::int64_t BodyLength(const ResponseHead& head) {
  const auto values = head.Values("Content-Length");
  if (values.size() != 1 || !head.Values("Transfer-Encoding").empty()) return -1;
  const std::string& text = values.front();
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && value >= 0 ? value : -1;
}

bool HasField(const HeaderFields& fields, std::string_view name) {
  return std::any_of(fields.begin(), fields.end(),
                     [&](const auto& f) { return SameHeaderName(f.first, name); });
}

} // namespace

RequestCore::RequestCore(std::shared_ptr<SessionCore> session, RequestTarget target)
    : m_sessionOwner(std::move(session)), m_session(*m_sessionOwner), m_target(std::move(target)),
      m_ring(kRingSize), m_credentials(m_session, m_target) {
  EnsureCurlReady();
  RequestHandles handles = m_session.TakeHandles();
  m_easy = std::move(handles.easy);
  m_multi = std::move(handles.multi);
  m_ring.Adopt(std::move(handles.ring));
  m_tls.host = CertificateName(m_target.host);
  m_tls.port = m_target.port;
  m_tls.accepted = &m_session.Accepted();
  m_session.RequestOpened();
}

RequestCore::~RequestCore() {
  Close();
  if (!m_target.password.empty())
    OPENSSL_cleanse(m_target.password.data(), m_target.password.size());
  WipeText(m_target.object);
}

void RequestCore::EnsureOpen() const {
  if (!m_easy) ThrowInternetError(ERROR_INVALID_HANDLE);
}

void RequestCore::Close() {
  if (!m_easy) return;
  Drain();
  EndTrace();
  Detach();
  // A handle that carried an HTTP/2 stream keeps its receive buffer through
  // curl_easy_reset, and then refuses a new buffer size: it is not kept.
  if (m_target.multiplex && Multiplexed()) {
    m_easy.reset();
    m_multi.reset();
  }
  // Only storage of the size every request's ring starts with is kept.
  std::unique_ptr<char[]> ring = m_ring.GiveUp();
  if (m_ring.Capacity() != kRingSize) ring.reset();
  // A handle whose cookie engine ran would keep it: it is not used again.
  if (m_cookies.On()) m_easy.reset();
  m_session.KeepHandles({std::move(m_easy), std::move(m_multi), std::move(ring)});
  m_headerList.reset();
  m_session.RequestClosed();
}

std::string RequestCore::Url() const {
  std::string host = m_target.host;
  if (host.find(':') != std::string::npos && host.front() != '[') host = "[" + host + "]";
  return std::string(m_target.secure ? "https://" : "http://") + host + ":" +
         std::to_string(m_target.port) + m_target.object;
}

std::string RequestCore::FileUrl() const {
  std::string host = m_target.host;
  if (host.find(':') != std::string::npos && host.front() != '[') host = "[" + host + "]";
  const unsigned scheme = m_target.secure ? 443 : 80;
  return std::string(m_target.secure ? "https://" : "http://") + host +
         (m_target.port == scheme ? "" : ":" + std::to_string(m_target.port)) + m_target.object;
}

std::string RequestCore::ShownUrl() const {
  // The query may carry a password (a location-service login): the URL in
  // clear is wiped once it is masked.
  std::string url = FileUrl();
  const WipeOnExit<char> wipe(url);
  return secret::MaskUrl(url);
}

bool RequestCore::AddHeaders(const std::string& text, DWORD flags) {
  if (!m_easy) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  constexpr DWORD kReplace = 0x80000000;
  constexpr DWORD kAddIfNew = 0x10000000;
  bool ok = true;
  DWORD error = ERROR_SUCCESS;
  ForEachHeaderLine(text, [&](std::string_view name, std::string_view value) {
    if (name.empty() || name.find_first_of(" \t") != std::string_view::npos) {
      ok = false;
      error = ERROR_HTTP_INVALID_HEADER;
      return;
    }
    const bool present = HasField(m_fields, name);
    if (flags & kAddIfNew) {
      if (present) {
        ok = false;
        error = ERROR_HTTP_HEADER_ALREADY_EXISTS;
        return;
      }
    } else if (flags & kReplace) {
      std::erase_if(m_fields, [&](const auto& f) { return SameHeaderName(f.first, name); });
      if (value.empty()) return;
    }
    m_fields.emplace_back(name, value);
  });
  if (!ok) SetLastError(error);
  return ok;
}

// --- callbacks ------------------------------------------------------------

std::size_t RequestCore::OnHeader(char* data, std::size_t size, std::size_t count, void* self) {
  auto* r = static_cast<RequestCore*>(self);
  const std::size_t total = size * count;
  std::string_view line(data, total);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
    line.remove_suffix(1);
  ++r->m_activity;
  if (r->m_headFinal) return total; // trailers
  if (!r->m_inRequest) {
    try {
      if (!line.empty())
        r->m_connectHead.AddLine(line);
      else if (r->m_connectHead.status == 407)
        r->m_credentials.NoteChallenge(r->m_connectHead);
    } catch (...) {
      return 0;
    }
    return total;
  }
  // An exception must not unwind through libcurl: a failure here (memory)
  // ends the transfer as a write error instead.
  try {
    if (line.empty()) {
      r->EndOfHead();
    } else {
      if (line.rfind("HTTP/", 0) == 0) r->m_headCandidate = false;
      r->m_head.AddLine(line);
    }
  } catch (...) {
    return 0;
  }
  return total;
}

void RequestCore::EndOfHead() {
  const long code = m_head.status;
  if (code < 200) {
    m_head.Clear();
    return;
  }
  if (m_target.followRedirects && code >= 300 && code < 400 && code != 304) {
    const auto location = m_head.Values("Location");
    if (!location.empty() && !location.front().empty()) {
      m_trace.Redirect(m_easy.get(), code, location.front());
      m_inRequest = false; // libcurl follows it with a new request
      return;
    }
  }
  // Past Basic, libcurl may answer a challenge itself (another round of
  // Digest, NTLM or Negotiate); such a head is final only if a body or the
  // end follows.
  if (m_credentials.AnsweredByLibcurl(code)) {
    m_credentials.NoteChallenge(m_head);
    m_headCandidate = true;
    m_inRequest = false;
    return;
  }
  m_headFinal = true;
}

std::size_t RequestCore::OnWrite(char* data, std::size_t size, std::size_t count, void* self) {
  auto* r = static_cast<RequestCore*>(self);
  const std::size_t total = size * count;
  r->m_headFinal = true;
  if (r->m_session.decoding) {
    try {
      if (r->m_bodyBytes == 0) r->m_decodingRefusal = CodingRefusal(r->m_head);
    } catch (...) {
      return 0;
    }
    if (!r->m_decodingRefusal)
      r->m_decodingRefusal = SizeRefusal(r->m_bodyBytes + total, r->WireBytes());
    // Taking nothing ends the transfer with a write error.
    if (r->m_decodingRefusal) return 0;
  }
  if (r->m_ring.Free() < total) {
    r->m_recvPaused = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  r->m_ring.Push(data, total);
  r->m_bodyBytes += total;
  ++r->m_activity;
  return total;
}

std::size_t RequestCore::OnRead(char* data, std::size_t size, std::size_t count, void* self) {
  auto* r = static_cast<RequestCore*>(self);
  if (r->m_pendingSize == 0) {
    if (r->m_uploadTaken >= r->m_uploadTotal) return 0;
    r->m_sendPaused = true;
    return CURL_READFUNC_PAUSE;
  }
  const std::size_t n = std::min(size * count, r->m_pendingSize);
  std::memcpy(data, r->m_pending, n);
  r->m_pending += n;
  r->m_pendingSize -= n;
  r->m_uploadTaken += n;
  ++r->m_activity;
  return n;
}

int RequestCore::OnProgress(void* self, curl_off_t, curl_off_t dlNow, curl_off_t,
                            curl_off_t ulNow) {
  auto* r = static_cast<RequestCore*>(self);
  if (dlNow != r->m_lastDl || ulNow != r->m_lastUl) {
    r->m_lastDl = dlNow;
    r->m_lastUl = ulNow;
    ++r->m_activity;
  }
  return 0;
}

int RequestCore::OnPrerequest(void* self, char* address, char*, int port, int) {
  auto* r = static_cast<RequestCore*>(self);
  if (r->m_trace.On()) {
    try {
      r->m_trace.Connected(r->m_easy.get(), address, port, &r->m_tls);
    } catch (...) {
    }
  }
  r->m_inRequest = true;
  ++r->m_activity;
  return CURL_PREREQFUNC_OK;
}

// --- driving ----------------------------------------------------------------

bool RequestCore::Uploading() const noexcept {
  return m_bodyKind != BodyKind::None && m_lastUl < static_cast<curl_off_t>(m_uploadTotal);
}

template <class Done> void RequestCore::Pump(Done done) {
  auto last = Clock::now();
  unsigned long seen = m_activity;
  while (!m_done && !done()) {
    int running = 0;
    if (curl_multi_perform(m_multi.get(), &running) != CURLM_OK) {
      Detach(CURLE_OUT_OF_MEMORY);
      ThrowInternetError(ERROR_INTERNET_INTERNAL_ERROR);
    }
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(m_multi.get(), &left)) {
      if (message->msg == CURLMSG_DONE) {
        m_done = true;
        m_result = message->data.result;
      }
    }
    if (m_done || done()) break;
    m_progress.Tick();
    CheckCancel();
    const auto now = Clock::now();
    if (m_activity != seen) {
      seen = m_activity;
      last = now;
      continue;
    }
    // Connecting is bounded by libcurl's connect time-out; after that, by
    // the send or receive time-out without progress.
    long wait = 1000;
    if (m_inRequest) {
      const DWORD limit = Uploading() ? m_session.sendTimeout : m_session.receiveTimeout;
      if (limit > 0) {
        const auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count();
        if (idle >= static_cast<long long>(limit)) {
          Detach(CURLE_OPERATION_TIMEDOUT);
          ThrowInternetError(ERROR_INTERNET_TIMEOUT);
        }
        wait = std::min<long>(wait, static_cast<long>(limit - idle));
      }
    }
    wait = m_progress.WaitMilliseconds(wait);
    curl_multi_poll(m_multi.get(), nullptr, 0, static_cast<int>(wait), nullptr);
  }
}

void RequestCore::Unpause() {
  if (!m_attached || m_done) return;
  const bool wasRecv = m_recvPaused, wasSend = m_sendPaused;
  if (m_recvPaused &&
      m_ring.Free() >= std::min(m_ring.Capacity() / 2, static_cast<std::size_t>(kReceiveBuffer)))
    m_recvPaused = false;
  if (m_sendPaused && m_pendingSize > 0) m_sendPaused = false;
  if (wasRecv == m_recvPaused && wasSend == m_sendPaused) return;
  const bool recv = m_recvPaused, send = m_sendPaused;
  curl_easy_pause(m_easy.get(), (recv ? CURLPAUSE_RECV : 0) | (send ? CURLPAUSE_SEND : 0));
}

void RequestCore::Detach(CURLcode reason) {
  if (m_attached) {
    curl_multi_remove_handle(m_driver ? m_driver : m_multi.get(), m_easy.get());
    m_attached = false;
  }
  ReleaseConnections();
  if (!m_done) {
    m_done = true;
    m_result = reason;
  }
}

void RequestCore::Drain() {
  if (!m_attached || m_done || !m_headFinal || m_driver) return;
  const auto deadline = Clock::now() + kDrainTime;
  std::array<char, 16384> scratch;
  std::size_t drained = 0;
  try {
    while (drained < kDrainLimit) {
      Pump([&] { return m_ring.Size() > 0 || Clock::now() > deadline; });
      const std::size_t n = m_ring.Pop(scratch.data(), scratch.size());
      if (n == 0) break;
      drained += n;
      Unpause();
    }
  } catch (...) {
  }
}

void RequestCore::Start(BodyKind kind, const void* body, std::uint64_t length) {
  EndTrace();
  if (m_attached) {
    Drain();
    Detach();
  }
  m_done = false;
  m_result = CURLE_OK;
  m_inRequest = m_headFinal = m_headCandidate = false;
  m_head.Clear();
  m_connectHead.Clear();
  m_ring.Clear();
  m_ring.Allocate();
  m_recvPaused = m_sendPaused = false;
  m_bodyKind = kind;
  m_uploadTotal = length;
  m_uploadTaken = 0;
  m_uploadGiven = 0;
  m_gathered.clear();
  m_uploadPiece = static_cast<std::size_t>(
      std::clamp<std::uint64_t>(length, kSmallestUploadPiece, kUploadPiece));
  if (kind == BodyKind::Stream) m_gathered.reserve(m_uploadPiece);
  m_pending = nullptr;
  m_pendingSize = 0;
  m_lastDl = m_lastUl = 0;
  m_tls.ResetAttempt();
  m_errorText[0] = '\0';
  m_bodyBytes = 0;
  m_decodingRefusal = nullptr;
  m_bodyBegun = false;
  const auto url = [this] { return ShownUrl(); };
  m_trace.Begin(m_session.traceId, ExchangeTrace::Protocol::Http, url, true);
  // The request goes out, and its answer is awaited, as the sending phase;
  // only a streamed body is announced at once.
  m_progress.Begin(QXProgressSending, static_cast<std::int64_t>(length), url,
                   kind == BodyKind::Stream);
  CheckCancel();
  if (!m_driver && !m_multi) {
    m_multi.reset(curl_multi_init());
    if (!m_multi) ThrowInternetError(ERROR_NOT_ENOUGH_MEMORY);
  }
  ApplyOptions(kind, body, length);
  if (curl_multi_add_handle(m_driver ? m_driver : m_multi.get(), m_easy.get()) != CURLM_OK)
    ThrowInternetError(ERROR_INTERNET_INTERNAL_ERROR);
  m_attached = true;
}

void RequestCore::ApplyOptions(BodyKind kind, const void* body, std::uint64_t length) {
  CURL* e = m_easy.get();
  std::string url = Url();
  const WipeOnExit<char> wipe(url);
  SetOption(e, CURLOPT_URL, url.c_str());
  SetOption(e, CURLOPT_NOSIGNAL, 1L);
  SetOption(e, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects never leave HTTPS for HTTP; credentials never go to another
  // host (CURLOPT_UNRESTRICTED_AUTH stays off).
  SetOption(e, CURLOPT_REDIR_PROTOCOLS_STR, m_target.secure ? "https" : "http,https");
  SetOption(e, CURLOPT_FOLLOWLOCATION, m_target.followRedirects ? 1L : 0L);
  SetOption(e, CURLOPT_MAXREDIRS, kMaxRedirects);
  long version = CURL_HTTP_VERSION_1_1;
  if (m_target.http10)
    version = CURL_HTTP_VERSION_1_0;
  else if (m_target.multiplex)
    version = CURL_HTTP_VERSION_2TLS;
  SetOption(e, CURLOPT_HTTP_VERSION, version);
  SetOption(e, CURLOPT_PIPEWAIT, m_target.multiplex ? 1L : 0L);
  SetOption(e, CURLOPT_PRIVATE, static_cast<void*>(this));
  SetOption(e, CURLOPT_USERAGENT, m_session.Agent().empty() ? nullptr : m_session.Agent().c_str());
  SetOption(e, CURLOPT_REFERER, m_target.referer.empty() ? nullptr : m_target.referer.c_str());
  SetOption(e, CURLOPT_ERRORBUFFER, m_errorText);
  SetOption(e, CURLOPT_HEADERFUNCTION, &RequestCore::OnHeader);
  SetOption(e, CURLOPT_HEADERDATA, this);
  SetOption(e, CURLOPT_WRITEFUNCTION, &RequestCore::OnWrite);
  SetOption(e, CURLOPT_WRITEDATA, this);
  SetOption(e, CURLOPT_XFERINFOFUNCTION, &RequestCore::OnProgress);
  SetOption(e, CURLOPT_XFERINFODATA, this);
  SetOption(e, CURLOPT_NOPROGRESS, 0L);
  SetOption(e, CURLOPT_PREREQFUNCTION, &RequestCore::OnPrerequest);
  SetOption(e, CURLOPT_PREREQDATA, this);
  SetOption(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m_session.connectTimeout));
  long receive = m_driver ? kBatchReceiveBuffer : kReceiveBuffer;
  if (m_session.decoding) receive = kDecodingReceiveBuffer;
  SetOption(e, CURLOPT_BUFFERSIZE, receive);
  // "" offers every coding this libcurl decodes; null sends no offer and
  // hands the body over as it came.
  SetOption(e, CURLOPT_ACCEPT_ENCODING, m_session.decoding ? "" : nullptr);

  ApplyTlsOptions(e, m_tls);

  m_proxyUrl = m_session.Proxy().ProxyFor(m_target.secure ? "https" : "http", m_tls.host);
  SetOption(e, CURLOPT_PROXY, m_proxyUrl ? m_proxyUrl->c_str() : nullptr);

  m_credentials.Apply(e, m_proxyUrl, kind != BodyKind::Stream);
  m_cookies.Lend(e);
  TakeConnections();

  m_trace.Install(e);
  m_trace.Proxy(m_proxyUrl);

  const std::string& verb = m_target.verb;
  SetOption(e, CURLOPT_CUSTOMREQUEST, nullptr);
  SetOption(e, CURLOPT_HTTPGET, 1L);
  SetOption(e, CURLOPT_NOBODY, 0L);
  if (kind == BodyKind::None) {
    if (verb == "HEAD") {
      SetOption(e, CURLOPT_NOBODY, 1L);
    } else if (verb == "POST" || verb == "PUT") {
      SetOption(e, CURLOPT_POSTFIELDS, "");
      SetOption(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t{0});
    }
  } else if (kind == BodyKind::Memory) {
    SetOption(e, CURLOPT_POST, 1L);
    SetOption(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(length));
    SetOption(e, CURLOPT_COPYPOSTFIELDS, static_cast<const char*>(body));
  } else {
    SetOption(e, CURLOPT_POSTFIELDS, nullptr);
    SetOption(e, CURLOPT_POST, 1L);
    SetOption(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(length));
    SetOption(e, CURLOPT_UPLOAD_BUFFERSIZE, static_cast<long>(m_uploadPiece));
    SetOption(e, CURLOPT_READFUNCTION, &RequestCore::OnRead);
    SetOption(e, CURLOPT_READDATA, this);
  }
  if (verb != "GET" && verb != "HEAD" && verb != "POST")
    SetOption(e, CURLOPT_CUSTOMREQUEST, verb.c_str());

  curl_slist* list = nullptr;
  auto append = [&](const std::string& line) {
    curl_slist* next = curl_slist_append(list, line.c_str());
    if (!next) {
      curl_slist_free_all(list);
      ThrowInternetError(ERROR_NOT_ENOUGH_MEMORY);
    }
    list = next;
  };
  for (const auto& [name, value] : m_fields)
    append(value.empty() ? name + ";" : name + ": " + value);
  // No waiting for "100 Continue"; no form content type of libcurl's own.
  if (!HasField(m_fields, "Expect")) append("Expect:");
  if (kind != BodyKind::None && !HasField(m_fields, "Content-Type")) append("Content-Type:");
  m_headerList.reset(list);
  SetOption(e, CURLOPT_HTTPHEADER, list);
}

void RequestCore::Settle() {
  if (m_headFinal || m_done) m_cookies.TakeBack(m_easy.get());
  if (m_headFinal) {
    if (RefusedForClientCertificate(m_head.status, m_tls)) {
      Detach();
      ThrowInternetError(ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED);
    }
    return;
  }
  if (m_done && m_result == CURLE_OK) {
    if (m_head.status >= 200) {
      m_headFinal = true;
      return;
    }
    Detach();
    ThrowInternetError(ERROR_HTTP_INVALID_SERVER_RESPONSE);
  }
  if (m_done && m_connectHead.status == 407 && m_head.status == 0) {
    // The proxy refused the tunnel: its answer is the response.
    m_head = m_connectHead;
    m_headFinal = true;
    m_result = CURLE_OK;
    return;
  }
  FailTransfer();
}

void RequestCore::Cancel() {
  Detach(CURLE_ABORTED_BY_CALLBACK);
  m_result = CURLE_ABORTED_BY_CALLBACK;
  ThrowInternetError(ERROR_INTERNET_OPERATION_CANCELLED);
}

DWORD RequestCore::AttemptError() const {
  return !m_done || m_result == CURLE_OK ? ERROR_SUCCESS : FailureCode();
}

DWORD RequestCore::FailureCode() const {
  long osErrno = 0;
  curl_easy_getinfo(m_easy.get(), CURLINFO_OS_ERRNO, &osErrno);
  DWORD code = TlsFailureCode(m_result, m_tls, CodeForCurlError(m_result, osErrno));
  // Requests speak HTTP only, so an unsupported protocol is either an answer
  // that is not HTTP at all (libcurl refuses it as HTTP/0.9) or a redirect to
  // another scheme, which for HTTPS means leaving it.
  // A head that began as HTTP and that libcurl then refused (too large, a
  // line it cannot read) is the server's fault, not the connection's.
  if (m_result == CURLE_RECV_ERROR && osErrno == 0 && !m_headFinal && m_head.status != 0)
    code = ERROR_HTTP_INVALID_SERVER_RESPONSE;
  // A connection lost while following a redirect fails the redirect.
  long redirects = 0;
  curl_easy_getinfo(m_easy.get(), CURLINFO_REDIRECT_COUNT, &redirects);
  if (redirects > 0 && !m_headFinal &&
      (m_result == CURLE_RECV_ERROR || m_result == CURLE_SEND_ERROR ||
       m_result == CURLE_GOT_NOTHING))
    code = ERROR_HTTP_REDIRECT_FAILED;
  if (m_result == CURLE_WRITE_ERROR && m_decodingRefusal) code = ERROR_HTTP_INVALID_SERVER_RESPONSE;
  if (m_result == CURLE_UNSUPPORTED_PROTOCOL) {
    if (m_head.status == 0)
      code = ERROR_HTTP_INVALID_SERVER_RESPONSE;
    else if (m_target.secure)
      code = ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR;
  }
  return code;
}

void RequestCore::EndTrace() noexcept {
  if (!m_trace.On()) return;
  try {
    m_trace.End(m_easy.get(), m_bodyBytes, AttemptError());
  } catch (...) {
  }
}

void RequestCore::FailTransfer() {
  // The code the trace reports is the one the caller gets.
  const DWORD code = FailureCode();
  Detach();
  ThrowInternetError(code);
}

// --- operations ---------------------------------------------------------------

void RequestCore::Send(const void* body, std::size_t length) {
  EnsureOpen();
  const BodyKind kind = body && length ? BodyKind::Memory : BodyKind::None;
  Start(kind, body, length);
  Pump([&] { return m_headFinal; });
  Settle();
  // The connection's own credentials answer the first challenge.
  if (m_credentials.TakeConnectionCredentials(m_head)) {
    Start(kind, body, length);
    Pump([&] { return m_headFinal; });
    Settle();
  }
}

void RequestCore::BeginUpload(std::uint64_t total) {
  EnsureOpen();
  Start(BodyKind::Stream, nullptr, total);
  Pump([&] { return m_inRequest || m_headFinal; });
  if (m_done) Settle();
}

void RequestCore::WriteBody(const void* bytes, std::size_t count) {
  EnsureOpen();
  if (m_bodyKind != BodyKind::Stream) ThrowInternetError(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
  if (count == 0) return;
  if (m_uploadGiven + count > m_uploadTotal) ThrowInternetError(ERROR_INVALID_PARAMETER);
  TakeBody(bytes, count);
  m_progress.Add(count);
  CheckCancel();
}

void RequestCore::TakeBody(const void* bytes, std::size_t count) {
  if (m_headFinal || m_done) {
    // The server answered before taking the whole body: the rest is moot.
    if (!m_headFinal) Settle();
    return;
  }
  // Blocks gather until a piece is full; a driven transfer per small block
  // would cost system calls per block.
  const auto* in = static_cast<const char*>(bytes);
  m_uploadGiven += count;
  while (count > 0) {
    const std::size_t piece = std::min(count, m_uploadPiece - m_gathered.size());
    m_gathered.insert(m_gathered.end(), in, in + piece);
    in += piece;
    count -= piece;
    if (m_gathered.size() == m_uploadPiece || m_uploadGiven == m_uploadTotal) SendGathered();
    if (m_headFinal || m_done) return;
  }
}

void RequestCore::SendGathered() {
  if (m_gathered.empty()) return;
  if (m_headFinal || m_done) {
    m_gathered.clear();
    if (!m_headFinal) Settle();
    return;
  }
  m_pending = m_gathered.data();
  m_pendingSize = m_gathered.size();
  Unpause();
  try {
    Pump([&] { return m_pendingSize == 0 || m_headFinal; });
  } catch (...) {
    m_pending = nullptr;
    m_pendingSize = 0;
    m_gathered.clear();
    throw;
  }
  m_pending = nullptr;
  m_pendingSize = 0;
  m_gathered.clear();
  if (m_done && !m_headFinal) Settle();
}

void RequestCore::EndUpload() {
  EnsureOpen();
  if (m_bodyKind != BodyKind::Stream) ThrowInternetError(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
  if (!m_headFinal && !m_done && m_uploadGiven < m_uploadTotal)
    ThrowInternetError(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
  SendGathered();
  Pump([&] { return m_headFinal; });
  Settle();
}

std::size_t RequestCore::ReadBody(void* buffer, std::size_t count) {
  EnsureOpen();
  if (!m_headFinal) ThrowInternetError(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
  if (count == 0) return 0;
  if (!m_bodyBegun) {
    m_bodyBegun = true;
    m_progress.Begin(
        QXProgressReceiving, BodyLength(m_head), [this] { return ShownUrl(); }, true);
    // A decoded body is counted as it came over the wire, which is what the
    // announced length measures.
    m_bodyOnWire = BodyIsDecoded(*this);
    CheckCancel();
  }
  // Fills the whole buffer unless the body ends first, as the platform's
  // synchronous read does: callers that work in blocks must not see where the
  // network happened to split the body.
  auto* out = static_cast<char*>(buffer);
  std::size_t filled = 0;
  while (filled < count) {
    Pump([&] { return m_ring.Size() > 0; });
    const std::size_t n = m_ring.Pop(out + filled, count - filled);
    if (n == 0) break;
    filled += n;
    Unpause();
  }
  // A failure after some bytes shows at the next read, which gets none.
  if (filled == 0 && m_result != CURLE_OK) FailTransfer();
  if (filled > 0) {
    if (m_bodyOnWire)
      m_progress.AddTo(WireBytes());
    else
      m_progress.Add(filled);
    CheckCancel();
  }
  return filled;
}

// --- driven by a batch -------------------------------------------------------

void RequestCore::Launch(CURLM* multi, bool multiplex) {
  EnsureOpen();
  if (m_attached) Detach();
  m_driver = multi;
  m_target.multiplex = multiplex;
  m_ring.SetCapacity(kBatchRingSize);
  m_lastActive = Clock::now();
  m_activitySeen = m_activity;
  Start(BodyKind::None, nullptr, 0);
}

bool RequestCore::Stalled(Clock::time_point now) noexcept {
  if (m_activity != m_activitySeen) {
    m_activitySeen = m_activity;
    m_lastActive = now;
    return false;
  }
  const DWORD limit = m_session.receiveTimeout;
  return m_inRequest && !m_done && limit > 0 &&
         now - m_lastActive >= std::chrono::milliseconds(limit);
}

void RequestCore::AdoptBatchRing(std::unique_ptr<char[]> storage) noexcept {
  m_ring.SetCapacity(kBatchRingSize);
  if (m_ring.Capacity() == kBatchRingSize) m_ring.Adopt(std::move(storage));
}

std::unique_ptr<char[]> RequestCore::GiveUpBatchRing() noexcept {
  if (m_ring.Capacity() != kBatchRingSize) return nullptr;
  return m_ring.GiveUp();
}

void RequestCore::Finished(CURLcode result) noexcept {
  if (!m_done) {
    m_done = true;
    m_result = result;
  }
  if (m_attached) {
    curl_multi_remove_handle(m_driver, m_easy.get());
    m_attached = false;
  }
}

std::size_t RequestCore::TakeReady(void* buffer, std::size_t count) {
  if (!m_headFinal || count == 0) return 0;
  if (!m_bodyBegun) {
    m_bodyBegun = true;
    m_progress.Begin(
        QXProgressReceiving, BodyLength(m_head), [this] { return ShownUrl(); }, true);
    m_bodyOnWire = BodyIsDecoded(*this);
  }
  const std::size_t n = m_ring.Pop(static_cast<char*>(buffer), count);
  if (n > 0) {
    Unpause();
    if (m_bodyOnWire)
      m_progress.AddTo(WireBytes());
    else
      m_progress.Add(n);
  }
  return n;
}

DWORD RequestCore::Outcome() {
  if (!m_done) return ERROR_INTERNET_INCORRECT_HANDLE_STATE;
  if (m_progress.Cancelled() || m_result == CURLE_ABORTED_BY_CALLBACK)
    return ERROR_INTERNET_OPERATION_CANCELLED;
  try {
    Settle();
  } catch (const CInternetException& e) {
    return e.m_dwError;
  }
  return m_result == CURLE_OK ? ERROR_SUCCESS : FailureCode();
}

bool RequestCore::Multiplexed() const noexcept {
  long version = 0;
  return m_easy && curl_easy_getinfo(m_easy.get(), CURLINFO_HTTP_VERSION, &version) == CURLE_OK &&
         version == CURL_HTTP_VERSION_2_0;
}

bool RequestCore::MadeConnection() const noexcept {
  long made = 0;
  return m_easy && curl_easy_getinfo(m_easy.get(), CURLINFO_NUM_CONNECTS, &made) == CURLE_OK &&
         made > 0;
}

// --- dialogs --------------------------------------------------------------------

DWORD RequestCore::AskCredentials() {
  if (!m_easy || !m_headFinal) return ERROR_SUCCESS;
  const char* answered = nullptr;
  curl_easy_getinfo(m_easy.get(), CURLINFO_EFFECTIVE_URL, &answered);
  return m_credentials.Ask(m_head, m_proxyUrl, answered ? answered : "");
}

DWORD RequestCore::AskCertificate() {
  if (!m_easy) return ERROR_CANCELLED;
  return AskAboutCertificate(m_tls, m_session.Accepted());
}

void RequestCore::UseEntryCertificate(std::string file) {
  m_tls.entryCertificate = {std::move(file), CertificateName(m_target.host), m_target.port};
}

DWORD RequestCore::AskClientCertificate() {
  if (!m_easy) return ERROR_CANCELLED;
  return AskForClientCertificate(m_tls, m_clientCertificateReport);
}

} // namespace qx::inet
