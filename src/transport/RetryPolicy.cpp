/*
 * Waits and resends a request whose answer asks for a retry, until the answer stops asking or a
 * bound stops it. Run tests each status with AsksForRetry and gets the wait from RetryWait: the
 * first Retry-After value, read by RetryAfterWait as seconds or an HTTP date, or else a doubling
 * fallback. NoteRetry then traces the attempt, Pause sleeps in short steps that the progress
 * handler can cancel, and SendAgain resends and reads the new status. m_left and m_attempt carry
 * over between Run calls on one policy, so the budget is spent once per exchange. Every failure, a
 * cancelled wait included, throws through FailWithCode.
 */
#include "transport/RetryPolicy.h"

#include "transport/TransportFailure.h"

#include "platform_internet/ProgressReport.h"
#include "platform_internet/RequestCore.h"
#include "platform_internet/RequestFacts.h"
#include "platform_internet/Trace.h"

#include <quorvex/platform/Internet.h>
#include <quorvex/platform/LastError.h>

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <string>
#include <thread>

namespace qx::transport {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// How often the progress handler hears of a wait.
constexpr milliseconds kWaitStep{100};

std::string_view Trimmed(std::string_view text) {
  const auto start = text.find_first_not_of(" \t");
  // A value of blanks only comes back empty, which RetryAfterWait takes as no value.
  if (start == std::string_view::npos) return {};
  const auto end = text.find_last_not_of(" \t");
  return text.substr(start, end - start + 1);
}

// The progress handler sees the wait in milliseconds and may cancel it.
void Pause(const CHttpFile& file, milliseconds wait) {
  qx::inet::ProgressReport progress;
  progress.Begin(
      QXProgressWaiting, wait.count(), [&file] { return file.Core().ShownUrl(); }, true);
  for (milliseconds waited{0}; waited < wait && !progress.Cancelled();) {
    // The last step is cut to what remains: a 250 ms wait sleeps 100, 100, then 50.
    const milliseconds step = std::min(kWaitStep, wait - waited);
    std::this_thread::sleep_for(step);
    waited += step;
    progress.Add(static_cast<std::uint64_t>(step.count()));
  }
  if (progress.Cancelled()) FailWithCode(ERROR_INTERNET_OPERATION_CANCELLED);
}

DWORD SendAgain(CHttpFile& file) {
  try {
    if (!file.SendRequest()) FailWithCode(GetLastError());
  } catch (const CInternetException& e) {
    FailWithCode(e.m_dwError);
  }
  DWORD status = 200;
  if (!file.QueryInfoStatusCode(status)) FailWithCode(GetLastError());
  return status;
}

} // namespace

bool AsksForRetry(DWORD status) {
  return status == 429 || status == 502 || status == 503 || status == 504;
}

std::optional<seconds> RetryAfterWait(std::string_view value, std::time_t now) {
  value = Trimmed(value);
  if (value.empty()) return std::nullopt;
  // Only a run of plain digits is delay-seconds; anything else, such as "-5" or "1.5", goes to the
  // date parser.
  if (value.find_first_not_of("0123456789") == std::string_view::npos) {
    std::uint64_t count = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), count);
    // Too many digits to count is a wait beyond any bound.
    if (ec == std::errc::result_out_of_range) return seconds::max();
    if (ec != std::errc() || end != value.data() + value.size()) return std::nullopt;
    // A count is capped at INT32_MAX seconds, so any digit string maps to a value the wait can
    // hold.
    return seconds(static_cast<seconds::rep>(std::min<std::uint64_t>(count, INT32_MAX)));
  }
  const std::string text(value);
  const std::time_t when = curl_getdate(text.c_str(), nullptr);
  if (when == -1) return std::nullopt;
  // A date already gone by gives 0, not a negative wait.
  return seconds(std::max<std::time_t>(0, when - now));
}

void NoteRetry(const CHttpFile& file, DWORD status, unsigned attempt, milliseconds wait) {
  file.Core().TraceRetry(attempt, static_cast<unsigned>(wait.count()), static_cast<int>(status));
}

RetryPolicy::RetryPolicy(bool repeatable, unsigned retries, seconds maxWait)
    : m_repeatable(repeatable), m_left(retries), m_maxWait(maxWait) {}

std::optional<milliseconds> RetryWait(const CHttpFile& file, unsigned step, seconds maxWait) {
  std::optional<milliseconds> wait;
  const auto values = qx::inet::ResponseHeaderValues(file, "Retry-After");
  if (!values.empty()) {
    if (const auto asked = RetryAfterWait(values.front(), std::time(nullptr)))
      wait = *asked > maxWait ? milliseconds::max() : milliseconds(*asked);
  }
  // Without a usable Retry-After: 1 s, then 2 s, doubling.
  if (!wait) wait = milliseconds(1000LL << std::min(step, 20u));
  // The fallback is bounded too: with maxWait 5 s, step 3 asks for 8 s, so the retries end.
  if (*wait > milliseconds(maxWait)) return std::nullopt;
  return wait;
}

DWORD RetryPolicy::Run(CHttpFile& file, DWORD status) {
  while (m_repeatable && AsksForRetry(status)) {
    if (m_left == 0) break;
    const auto wait = RetryWait(file, m_attempt, m_maxWait);
    if (!wait) break;
    // The budget is spent only once a wait has been allowed, so a refused wait costs no retry.
    --m_left;
    ++m_attempt;
    // The trace names the attempt about to start: the first send was 1.
    NoteRetry(file, status, m_attempt + 1, *wait);
    Pause(file, *wait);
    // A failed resend throws and ends the loop; otherwise the new status is tested again.
    status = SendAgain(file);
  }
  return status;
}

} // namespace qx::transport
