#pragma once

// Sending a GET again when a busy server asks for it (429, 502, 503, 504),
// after the wait that its Retry-After names, within the host's bounds
// (RequestRetries, RetryMaxWait).

#include <quorvex/platform/WinTypes.h>

#include <chrono>
#include <ctime>
#include <optional>
#include <string_view>

class CHttpFile;

namespace qx::transport {

// The wait that a Retry-After value asks for: delay-seconds, or an HTTP date
// measured from `now` (a date gone by asks for no wait); nullopt when the
// value is neither.
std::optional<std::chrono::seconds> RetryAfterWait(std::string_view value, std::time_t now);

// Called once before each wait and retry, with the answer that caused it,
// the number of the attempt about to start (the first send was 1) and the
// wait: the point where a trace of the exchange records "retry and wait".
void NoteRetry(const CHttpFile& file, DWORD status, unsigned attempt,
               std::chrono::milliseconds wait);

// Whether `status` is one a busy server answers (429, 502, 503, 504).
bool AsksForRetry(DWORD status);

// The wait before asking again after the answer `file` holds: its
// Retry-After, else 1 s doubled `step` times; nullopt when that is longer
// than `maxWait`.
std::optional<std::chrono::milliseconds> RetryWait(const CHttpFile& file, unsigned step,
                                                   std::chrono::seconds maxWait);

class RetryPolicy {
public:
  // `repeatable`: the request may be sent again (a GET without a body);
  // `retries` and `maxWait`: the host's bounds for this exchange.
  RetryPolicy(bool repeatable, unsigned retries, std::chrono::seconds maxWait);

  // While `status` asks for a retry that the budget and the longest wait
  // allow: waits (the progress handler sees the pause), sends `file` again
  // without asking any prompt, and reads the new status. Returns the last
  // status. A resend that fails ends the exchange with its code.
  DWORD Run(CHttpFile& file, DWORD status);
  // How often the request was sent for the last answer: 1 without retries.
  unsigned Attempts() const noexcept { return m_attempt + 1; }

private:
  bool m_repeatable;
  unsigned m_left;
  unsigned m_attempt = 0;
  std::chrono::seconds m_maxWait;
};

} // namespace qx::transport
