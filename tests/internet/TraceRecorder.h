#pragma once

// Records the network trace (QXSetTraceHandler) for its lifetime, with every
// text copied out of the event.

#include <quorvex/platform/TraceHandler.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qx::test {

struct TracedEvent {
  int kind = 0;
  std::uint64_t session = 0, exchange = 0, time = 0;
  std::string url, text, from, to, address;
  int status = 0;
  unsigned port = 0;
  bool reused = false;
  std::string tlsProtocol, tlsCipher, tlsSubject, tlsIssuer, tlsValidTo;
  bool acceptedByUser = false;
  std::uint64_t bodyBytes = 0;
  std::int64_t firstByte = -1;
  unsigned error = 0;
  unsigned attempt = 0, waitMilliseconds = 0;

  // Every text of the event, for looking for what must not be there.
  std::string AllText() const {
    return url + "\n" + text + "\n" + from + "\n" + to + "\n" + address + "\n" + tlsSubject + "\n" +
           tlsIssuer;
  }
};

class TraceRecorder {
public:
  TraceRecorder() { QXSetTraceHandler(&TraceRecorder::Record, this); }
  ~TraceRecorder() { QXSetTraceHandler(nullptr, nullptr); }
  TraceRecorder(const TraceRecorder&) = delete;
  TraceRecorder& operator=(const TraceRecorder&) = delete;

  std::vector<TracedEvent> events;

  std::vector<int> Kinds() const {
    std::vector<int> kinds;
    for (const auto& e : events)
      kinds.push_back(e.kind);
    return kinds;
  }
  std::vector<TracedEvent> Of(int kind) const {
    std::vector<TracedEvent> of;
    for (const auto& e : events)
      if (e.kind == kind) of.push_back(e);
    return of;
  }
  // Whether `kinds` occur in this order, other events between them allowed.
  bool InOrder(const std::vector<int>& kinds) const {
    std::size_t next = 0;
    for (const auto& e : events)
      if (next < kinds.size() && e.kind == kinds[next]) ++next;
    return next == kinds.size();
  }
  std::string AllText() const {
    std::string all;
    for (const auto& e : events)
      all += e.AllText() + "\n";
    return all;
  }

private:
  static void Record(const QXTraceEvent* e, void* self) {
    TracedEvent t;
    t.kind = e->kind;
    t.session = e->session;
    t.exchange = e->exchange;
    t.time = e->timeMicroseconds;
    t.url = e->url;
    t.text = e->text;
    t.from = e->from;
    t.to = e->to;
    t.address = e->address;
    t.status = e->status;
    t.port = e->port;
    t.reused = e->reused != 0;
    t.tlsProtocol = e->tls.protocol;
    t.tlsCipher = e->tls.cipher;
    t.tlsSubject = e->tls.subject;
    t.tlsIssuer = e->tls.issuer;
    t.tlsValidTo = e->tls.validTo;
    t.acceptedByUser = e->tls.acceptedByUser != 0;
    t.bodyBytes = e->bodyBytes;
    t.firstByte = e->firstByteMicroseconds;
    t.error = e->error;
    t.attempt = e->attempt;
    t.waitMilliseconds = e->waitMilliseconds;
    static_cast<TraceRecorder*>(self)->events.push_back(std::move(t));
  }
};

} // namespace qx::test
