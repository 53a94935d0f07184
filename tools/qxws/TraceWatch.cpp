/*
 * Keeps the status of the latest traced response in a function-local static, so that
 * AnsweredFromCache can tell whether that last status was 304.
 */
#include "TraceWatch.h"

namespace qxws {
namespace {

constexpr int kNotModified = 304;

int& LastStatus() {
  static int status = 0;
  return status;
}

} // namespace

void WatchTrace(const QXTraceEvent* event) {
  if (event->kind == QXTraceResponse) LastStatus() = event->status;
}

void WatchTraceOnly(const QXTraceEvent* event, void*) {
  WatchTrace(event);
}

bool AnsweredFromCache() {
  return LastStatus() == kNotModified;
}

} // namespace qxws
