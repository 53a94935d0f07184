#pragma once

// What qxws learns from the library's trace of its exchanges, with or
// without -v: whether a document came from the response cache.

#include <quorvex/platform/TraceHandler.h>

namespace qxws {

// Notes what matters of `event`.
void WatchTrace(const QXTraceEvent* event);
// A trace handler that only notes, for a run without -v.
void WatchTraceOnly(const QXTraceEvent* event, void* userData);

// The last answer was 304 Not Modified: the document the call returned is
// the one the response cache kept, confirmed by the server.
bool AnsweredFromCache();

} // namespace qxws
