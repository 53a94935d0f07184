/*
 * Takes the trace options out of the command words and installs one of two library trace handlers.
 * Print writes each traced exchange to standard error under "> ", "< " or "* " marks, and
 * WatchTraceOnly only records the response status. Both pass every event to WatchTrace first, so
 * the cache check works with or without -v. Each printed line calls MakeRoomForLine, then gets the
 * optional time-of-day prefix, then goes through VisibleLine. The handlers are installed only
 * inside TakeTraceOptions, so requests made before it runs are not traced by them.
 */
#include "Verbose.h"

#include "Progress.h"
#include "TraceWatch.h"
#include "Visible.h"

#include <quorvex/logins/ServerLogins.h>
#include <quorvex/platform/TraceHandler.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <string>

namespace qxws {
namespace {

struct TraceOptions {
  bool times = false;
};

// Set once by TakeTraceOptions and read by Prefix for every later line.
TraceOptions& Options() {
  static TraceOptions options;
  return options;
}

void Prefix() {
  if (!Options().times) return;
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  // Only the fraction of the second is kept. For example, 1700000000123456 µs since the epoch %
  // 1000000 gives 123456, which is printed as ".123456" after the seconds.
  const auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() %
      1000000;
  std::tm local{};
  // This is the local time of day, not UTC, and only the hour, minute and second are printed.
  localtime_r(&seconds, &local);
  std::fprintf(stderr, "%02d:%02d:%02d.%06lld ", local.tm_hour, local.tm_min, local.tm_sec,
               static_cast<long long>(micros));
}

// The server writes much of what is shown (its head, FTP replies, names in
// its certificate): control characters are made visible, so that it cannot
// steer the terminal.
void Line(const char* mark, const std::string& text) {
  MakeRoomForLine();
  Prefix();
  std::fprintf(stderr, "%s%s\n", mark, VisibleLine(text).c_str());
}

// Each line of `text` behind `mark`; the blank line that ends a head too.
void Lines(const char* mark, const char* text) {
  // A null text prints nothing. For example, "a\r\nb\r\n\r\n" prints "a", "b" and one blank line,
  // and then stops because rest is empty.
  std::string rest = text ? text : "";
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    std::string line = rest.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    Line(mark, line);
    // When no line feed is left, the last piece has just been printed. Without this break,
    // erase(0, npos + 1) would erase nothing and the loop would never end.
    if (end == std::string::npos) break;
    rest.erase(0, end + 1);
  }
}

// Converts microseconds to milliseconds with one decimal; for example, 1234 gives "1.2 ms".
std::string Milliseconds(std::int64_t micros) {
  char text[32];
  (void)std::snprintf(text, sizeof text, "%.1f ms", static_cast<double>(micros) / 1000.0);
  return text;
}

void Print(const QXTraceEvent* e, void*) {
  // Noted before anything is printed, so the cache status is kept for every event kind. Kinds
  // without a case print nothing, but stderr is still flushed.
  WatchTrace(e);
  switch (e->kind) {
  case QXTraceRequest:
    Lines("> ", e->text);
    break;
  case QXTraceResponse:
    Lines("< ", e->text);
    break;
  case QXTraceFtpCommand:
    Lines("> ", e->text);
    break;
  case QXTraceFtpReply:
    Lines("< ", e->text);
    break;
  case QXTraceProxy:
    // An empty proxy text means the connection went out directly.
    Line("* ", *e->text ? std::string("Using proxy ") + e->text : "No proxy: connecting directly");
    break;
  case QXTraceConnection:
    Line("* ", std::string(e->reused ? "Re-using the connection to " : "Connected to ") +
                   e->address + " port " + std::to_string(e->port));
    break;
  case QXTraceTls:
    Line("* ", std::string("TLS connection using ") + e->tls.protocol + " / " + e->tls.cipher);
    Line("* ", std::string("Server certificate: ") + e->tls.subject);
    Line("*  ", std::string("issuer: ") + e->tls.issuer);
    Line("*  ", std::string("expires: ") + e->tls.validTo);
    if (e->tls.acceptedByUser) Line("*  ", "not verified: accepted by the user");
    break;
  case QXTraceRedirect:
    Line("* ",
         "Following redirect (" + std::to_string(e->status) + ") from " + e->from + " to " + e->to);
    break;
  case QXTraceRetry:
    Line("* ", "Sending again in " + std::to_string(e->waitMilliseconds) + " ms (attempt " +
                   std::to_string(e->attempt) + "): " + e->url);
    break;
  case QXTraceEnd: {
    std::string text = std::to_string(e->bodyBytes) + " bytes of body";
    // A negative first-byte time means none was measured, so that part is left out. The result
    // reads, for example, "512 bytes of body, first byte after 1.2 ms".
    if (e->firstByteMicroseconds >= 0)
      text += ", first byte after " + Milliseconds(e->firstByteMicroseconds);
    if (e->error != 0) text += "; failed with error " + std::to_string(e->error);
    Line("* ", text);
    break;
  }
  default:
    break;
  }
  std::fflush(stderr);
}

// What happened to a server entry's token: its service, kind and life,
// never the token.
void PrintLoginEvent(const QXLoginEvent* e, void*) {
  // A null URL or kind is shown as an empty string.
  const std::string service = e->serviceUrl ? e->serviceUrl : "";
  const std::string kind = e->loginKind ? e->loginKind : "";
  // For example, a life of 3600000 ms is shown as "3600.0 s".
  char life[32];
  (void)std::snprintf(life, sizeof life, "%.1f s",
                      static_cast<double>(e->lifeMilliseconds) / 1000.0);
  // Every kind other than a refusal or a renewal is reported as "Token fetched".
  if (e->kind == QXTokenRefused)
    Line("* ",
         "Token refused by " + service + " (" + kind + "): " + (e->refusal ? e->refusal : ""));
  else
    Line("* ", std::string(e->kind == QXTokenRenewed ? "Token renewed" : "Token fetched") +
                   " from " + service + " (" + kind + "), life " + life);
  std::fflush(stderr);
}

} // namespace

// Words from "--" onwards, the "--" itself included, are kept unchanged. For example, ["-v",
// "get", "--", "-v"] turns verbose on and returns ["get", "--", "-v"].
std::vector<std::string> TakeTraceOptions(const std::vector<std::string>& words) {
  std::vector<std::string> rest;
  bool verbose = false;
  bool ended = false;
  for (const auto& word : words) {
    if (!ended && word == "--") ended = true;
    if (!ended && (word == "-v" || word == "--verbose")) {
      verbose = true;
      continue;
    }
    // --trace-time also turns on verbose, so the times appear on printed lines.
    if (!ended && word == "--trace-time") {
      verbose = true;
      Options().times = true;
      continue;
    }
    rest.push_back(word);
  }
  // A trace handler is installed on every call, so WatchTrace sees responses even without -v. The
  // login event handler is cleared when verbose is off.
  QXSetTraceHandler(verbose ? Print : WatchTraceOnly, nullptr);
  QXSetLoginEventHandler(verbose ? PrintLoginEvent : nullptr, nullptr);
  return rest;
}

} // namespace qxws
