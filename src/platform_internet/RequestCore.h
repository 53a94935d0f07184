#pragma once

// One HTTP request of a CHttpFile, driven through a curl multi handle on the
// caller's thread: nothing moves unless one of these operations runs. The
// body comes back through a bounded ring and an upload goes out in gathered
// pieces of fixed size, so memory does not grow with either.

#include "ByteRing.h"
#include "ConnectionPool.h"
#include "CurlHandles.h"
#include "ProgressReport.h"
#include "RequestCredentials.h"
#include "ResponseHead.h"
#include "SessionCore.h"
#include "TlsCheck.h"
#include "Trace.h"

#include "logins/CookieStore.h"

#include <quorvex/platform/WinTypes.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qx::inet {

struct RequestTarget {
  bool secure = false;
  std::string host;   // as given, UTF-8
  unsigned port = 0;  // never 0
  std::string object; // path and query, escaped, beginning with "/"; wiped at the end
  std::string verb;
  std::string referer;
  bool http10 = false;
  bool followRedirects = true;
  // HTTP/2 over TLS where the server offers it, waiting for a connection
  // that may carry many streams rather than opening another (a batch).
  bool multiplex = false;
  std::string userName; // the connection's credentials, if any
  std::string password;
};

class RequestCore {
public:
  RequestCore(std::shared_ptr<SessionCore> session, RequestTarget target);
  ~RequestCore();
  RequestCore(const RequestCore&) = delete;
  RequestCore& operator=(const RequestCore&) = delete;

  // FALSE-style failures set the last error and return false.
  bool AddHeaders(const std::string& text, DWORD flags);

  // Each send throws CInternetException on failure and returns once the
  // final response head is in.
  void Send(const void* body, std::size_t length);
  void BeginUpload(std::uint64_t total);
  void WriteBody(const void* bytes, std::size_t count);
  void EndUpload();
  std::size_t ReadBody(void* buffer, std::size_t count);

  // The final response head, null before it arrived.
  const ResponseHead* Head() const noexcept { return m_headFinal ? &m_head : nullptr; }
  const HeaderFields& RequestFields() const noexcept { return m_fields; }
  const RequestTarget& Target() const noexcept { return m_target; }
  const SessionCore& Session() const noexcept { return m_session; }

  // Shows the certificate in `file` (PEM with its key, or PKCS#12) to the
  // request's server: the certificate of the server entry it is made for.
  void UseEntryCertificate(std::string file);

  // The dialogs of ErrorDlg.
  DWORD AskCredentials();
  DWORD AskCertificate();
  DWORD AskClientCertificate();
  // Why the client certificate last chosen could not be used, naming its
  // file; empty when it could.
  const std::string& ClientCertificateReport() const noexcept { return m_clientCertificateReport; }
  const TlsCheck& Tls() const noexcept { return m_tls; }

  // Body bytes received as they came over the wire (before any content
  // decoding); the credentials the request authenticates with, if any.
  std::uint64_t WireBytes() const noexcept;
  // Why a body being decoded was refused (DecodingBound.h); null when it
  // was not.
  const char* DecodingRefusal() const noexcept { return m_decodingRefusal; }
  const std::optional<Credentials>& ServerCredentials() const noexcept {
    return m_credentials.Server();
  }

  std::string Url() const;
  // The URL without the scheme's own port, as GetFileURL gives it.
  std::string FileUrl() const;
  // The URL as shown to people: without the scheme's own port, with secret
  // query values hidden.
  std::string ShownUrl() const;
  // Tells the trace that this exchange is sent again after a wait.
  void TraceRetry(unsigned attempt, unsigned waitMilliseconds, int status) const {
    m_trace.Retry(attempt, waitMilliseconds, 0, status);
  }
  bool IsOpen() const noexcept { return m_easy != nullptr; }
  void Close();

  // --- driven by a batch (transport/BatchRun.h): the request joins the
  // batch's multi handle, whose loop performs it; each handle's
  // CURLINFO_PRIVATE is its RequestCore.
  // Starts the request without a body in `multi` (`multiplex`: HTTP/2
  // where offered, see RequestTarget); throws on failure.
  void Launch(CURLM* multi, bool multiplex);
  // Ring storage that a batch keeps for its items, handed to this request
  // before Launch; given back (null when the ring is not a batch's) once
  // the item ended.
  void AdoptBatchRing(std::unique_ptr<char[]> storage) noexcept;
  std::unique_ptr<char[]> GiveUpBatchRing() noexcept;
  // The batch's multi handle said the transfer ended with `result`.
  void Finished(CURLcode result) noexcept;
  // Leaves the batch's multi handle; a transfer under way ends as cancelled.
  void Leave() noexcept { Detach(); }
  bool Ended() const noexcept { return m_done; }
  bool HeadIn() const noexcept { return m_headFinal; }
  bool Cancelled() const noexcept { return m_progress.Cancelled(); }
  // Body bytes in the ring, taken without driving the transfer.
  std::size_t TakeReady(void* buffer, std::size_t count);
  // Once the transfer ended: the final head settled as Send would; 0 when
  // the exchange succeeded, else its internet code.
  DWORD Outcome();
  // Whether the connection carried HTTP/2.
  bool Multiplexed() const noexcept;
  // Whether the request has a connection ready for it, and whether libcurl
  // made that connection for it (rather than reusing one or adding a stream
  // to one).
  bool Connected() const noexcept { return m_inRequest || m_headFinal; }
  bool MadeConnection() const noexcept;
  // Repeats the progress report when it is due.
  void TickProgress() { m_progress.Tick(); }
  // Whether the exchange went without progress for longer than the
  // session's receive time-out once its connection was ready; connecting is
  // bounded by libcurl's connect time-out.
  bool Stalled(std::chrono::steady_clock::time_point now) noexcept;

private:
  enum class BodyKind { None, Memory, Stream };
  using Clock = std::chrono::steady_clock;

  static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self);
  static std::size_t OnWrite(char* data, std::size_t size, std::size_t count, void* self);
  static std::size_t OnRead(char* data, std::size_t size, std::size_t count, void* self);
  static int OnProgress(void* self, curl_off_t, curl_off_t dlNow, curl_off_t, curl_off_t ulNow);
  static int OnPrerequest(void* self, char*, char*, int, int);

  void Start(BodyKind kind, const void* body, std::uint64_t length);
  void ApplyOptions(BodyKind kind, const void* body, std::uint64_t length);
  void EndOfHead();
  template <class Done> void Pump(Done done);
  void TakeBody(const void* bytes, std::size_t count);
  void SendGathered();
  void Unpause();
  void Settle();
  [[noreturn]] void FailTransfer();
  // The host's progress handler asked to stop: the transfer ends now.
  [[noreturn]] void Cancel();
  void CheckCancel() {
    if (m_progress.Cancelled()) Cancel();
  }
  // The code the attempt failed with, 0 while it has not.
  DWORD AttemptError() const;
  // The code of the transfer's failure (m_result), as the caller gets it.
  DWORD FailureCode() const;
  void EndTrace() noexcept;
  void Detach(CURLcode reason = CURLE_ABORTED_BY_CALLBACK);
  void Drain();
  bool Uploading() const noexcept;

  void EnsureOpen() const;
  // Puts the connections the request may use on the handle: a slot of the
  // process's pool (RequestConnections.cpp), else the session's own.
  void TakeConnections();
  void ReleaseConnections() noexcept;

  std::shared_ptr<SessionCore> m_sessionOwner;
  SessionCore& m_session;
  RequestTarget m_target;
  HeaderFields m_fields;
  EasyHandle m_easy;
  MultiHandle m_multi;
  CURLM* m_driver = nullptr; // a batch's multi handle, while it drives the request
  PoolLease m_connections;   // while the handle is on the slot's share
  HeaderList m_headerList;
  char m_errorText[CURL_ERROR_SIZE] = {};

  bool m_attached = false;
  bool m_done = false;
  CURLcode m_result = CURLE_OK;
  bool m_inRequest = false; // after the connection is ready for this request
  bool m_headFinal = false;
  bool m_headCandidate = false; // a 401/407 that libcurl might still answer itself
  ResponseHead m_head;
  ResponseHead m_connectHead; // a proxy's answer to CONNECT
  ByteRing m_ring;
  bool m_recvPaused = false;
  bool m_sendPaused = false;

  BodyKind m_bodyKind = BodyKind::None;
  std::uint64_t m_uploadTotal = 0;
  std::uint64_t m_uploadTaken = 0; // by libcurl
  std::uint64_t m_uploadGiven = 0; // by the caller
  std::vector<char> m_gathered;    // given, not yet handed to libcurl
  std::size_t m_uploadPiece = 0;   // what is gathered before libcurl sends
  const char* m_pending = nullptr;
  std::size_t m_pendingSize = 0;

  unsigned long m_activity = 0;
  unsigned long m_activitySeen = 0; // by Stalled
  Clock::time_point m_lastActive{};
  curl_off_t m_lastDl = 0;
  curl_off_t m_lastUl = 0;

  RequestCredentials m_credentials;
  std::optional<std::string> m_proxyUrl;
  TlsCheck m_tls;
  std::string m_clientCertificateReport;

  ProgressReport m_progress;
  bool m_bodyBegun = false;  // the caller began reading the body
  bool m_bodyOnWire = false; // progress counts the coded bytes of a decoded body
  ExchangeTrace m_trace;
  std::uint64_t m_bodyBytes = 0;
  const char* m_decodingRefusal = nullptr;
  logins::CookieLoan m_cookies; // the process's cookies, when the host keeps them
};

} // namespace qx::inet
