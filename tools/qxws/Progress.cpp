/*
 * Draws one progress line on standard error from the library's progress callbacks. Line() and
 * Batch() hold the only shared state. InstallProgress or InstallBatchProgress resets that state
 * and sets the drawing handler. Each report updates the state and redraws at most once per 100 ms.
 * FinishProgress or FinishBatchProgress puts CancelOnInterrupt back, draws the last count and ends
 * the line, and MakeRoomForLine blanks the line so other output can be printed in its place.
 */
#include "Progress.h"

#include "Interrupt.h"

#include <quorvex/platform/ProgressHandler.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

namespace qxws {
namespace {

using Clock = std::chrono::steady_clock;

struct ProgressLine {
  bool installed = false;
  bool drawn = false;   // a line stands on the terminal, without its line end
  bool current = false; // what it shows is the last report
  QXProgress last{};
  Clock::time_point start;
  Clock::time_point lastDraw;
  std::size_t width = 0;
};

ProgressLine& Line() {
  static ProgressLine line;
  return line;
}

std::string Text(const ProgressLine& line) {
  const QXProgress& p = line.last;
  // A waiting report's number is bytesTotal minus bytesDone, divided by 1000 and rounded up, so
  // 2500 gives "3 s".
  if (p.direction == QXProgressWaiting)
    return "  the server is busy; asking again in " +
           std::to_string((p.bytesTotal - static_cast<int64_t>(p.bytesDone) + 999) / 1000) + " s";
  std::string text = p.direction == QXProgressSending ? "  sent " : "  received ";
  text += SizeText(static_cast<double>(p.bytesDone));
  // A negative total means the size is unknown, so only the count is shown; a total of 0 counts as
  // 100%.
  if (p.bytesTotal >= 0) {
    const int percent = p.bytesTotal == 0
                            ? 100
                            : static_cast<int>(100.0 * static_cast<double>(p.bytesDone) /
                                               static_cast<double>(p.bytesTotal));
    text += " of " + SizeText(static_cast<double>(p.bytesTotal)) + " (" + std::to_string(percent) +
            "%)";
  }
  // The rate is timed to the moment of the draw, not to now, and is shown only after 50 ms so that
  // a tiny interval gives no huge figure.
  const double seconds = std::chrono::duration<double>(line.lastDraw - line.start).count();
  if (seconds > 0.05) text += ", " + SizeText(static_cast<double>(p.bytesDone) / seconds) + "/s";
  return text;
}

void Draw(ProgressLine& line, std::string text) {
  const std::size_t shown = text.size();
  // For example, a 25-character text after a 30-character one gets 5 spaces of padding, and width
  // then becomes 25.
  if (text.size() < line.width) text.append(line.width - text.size(), ' ');
  line.width = shown;
  std::fprintf(stderr, "\r%s", text.c_str());
  std::fflush(stderr);
  line.drawn = true;
  line.current = true;
}

int DrawProgress(const QXProgress* p, void*) {
  if (Interrupted()) return 1;
  // A request without a body waiting for its answer has nothing to show.
  if (p->direction == QXProgressSending && p->bytesTotal == 0) return 0;
  ProgressLine& line = Line();
  const auto now = Clock::now();
  // A report at zero restarts the clock, so each body's rate counts from that body's own start.
  if (p->bytesDone == 0) line.start = now;
  // A post's answer starts a line of its own below the request's.
  if (line.drawn && p->direction != line.last.direction) {
    std::fputs("\n", stderr);
    line.drawn = false;
    line.width = 0;
  }
  line.last = *p;
  line.last.url = nullptr; // valid only during the call
  // The report is not drawn yet; FinishProgress uses this flag to know whether the last report
  // still needs drawing.
  line.current = false;
  const bool complete = p->bytesTotal >= 0 && p->bytesDone == static_cast<uint64_t>(p->bytesTotal);
  // Redraws are limited to one per 100 ms, but the first draw and a complete count are never
  // skipped.
  if (line.drawn && !complete && now - line.lastDraw < std::chrono::milliseconds(100)) return 0;
  line.lastDraw = now;
  Draw(line, Text(line));
  return 0;
}

// What the batch's line counts: the batch's own reports give the items,
// each item's body reports its bytes so far.
struct BatchCount {
  QXProgress batch{};
  // A body can report its bytes more than once; keeping the last count per URL lets only the
  // increase be added.
  std::map<std::string, std::uint64_t> bodies; // bytes so far, by URL
  std::uint64_t bytes = 0;
};

BatchCount& Batch() {
  static BatchCount count;
  return count;
}

std::string BatchText(const ProgressLine& line) {
  const BatchCount& count = Batch();
  std::string text = "  " + std::to_string(count.batch.bytesDone) + " of " +
                     std::to_string(count.batch.bytesTotal) + " items, " +
                     SizeText(static_cast<double>(count.bytes));
  const double seconds = std::chrono::duration<double>(line.lastDraw - line.start).count();
  if (seconds > 0.05) text += ", " + SizeText(static_cast<double>(count.bytes) / seconds) + "/s";
  return text;
}

int DrawBatchProgress(const QXProgress* p, void*) {
  if (Interrupted()) return 1;
  BatchCount& count = Batch();
  if (p->direction == QXProgressBatch) {
    count.batch = *p;
    count.batch.url = nullptr;
  } else if (p->direction == QXProgressReceiving && p->url) {
    std::uint64_t& seen = count.bodies[p->url];
    // A smaller count means the body started over: reports of 100, 300 and then 50 add 100, 200
    // and 50.
    if (p->bytesDone < seen) seen = 0;
    count.bytes += p->bytesDone - seen;
    seen = p->bytesDone;
  } else {
    return 0;
  }
  ProgressLine& line = Line();
  const auto now = Clock::now();
  if (line.drawn && now - line.lastDraw < std::chrono::milliseconds(100)) return 0;
  line.lastDraw = now;
  Draw(line, BatchText(line));
  return 0;
}

} // namespace

void InstallBatchProgress() {
  Line() = ProgressLine{};
  Line().installed = true;
  // Batch reports never reset the clock, so the rate is timed from installation.
  Line().start = Clock::now();
  Batch() = BatchCount{};
  QXSetProgressCancelHandler(DrawBatchProgress, nullptr);
}

void FinishBatchProgress() {
  ProgressLine& line = Line();
  if (!line.installed) return;
  // The handler is put back first, so no later report redraws the line that is being ended.
  QXSetProgressCancelHandler(CancelOnInterrupt, nullptr);
  if (line.drawn && !Interrupted()) {
    line.lastDraw = Clock::now();
    Draw(line, BatchText(line));
  }
  if (line.drawn) std::fputs("\n", stderr);
  line = ProgressLine{};
  Batch() = BatchCount{};
}

std::string SizeText(double bytes) {
  const char* units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  int unit = 0;
  // Divides by 1024 up to TiB: 1572864 gives "1.5 MiB", and 512 gives "512 B" without a decimal.
  while (bytes >= 1024 && unit < 4) {
    bytes /= 1024;
    ++unit;
  }
  char text[32];
  (void)std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, units[unit]);
  return text;
}

void InstallProgress() {
  Line() = ProgressLine{};
  Line().installed = true;
  QXSetProgressCancelHandler(DrawProgress, nullptr);
}

void FinishProgress(std::optional<std::uint64_t> written, const std::string& note) {
  ProgressLine& line = Line();
  if (!line.installed) return;
  QXSetProgressCancelHandler(CancelOnInterrupt, nullptr);
  // A direction of 0 means that no report arrived since installation.
  const bool any = line.last.direction != 0;
  if (any && !Interrupted()) {
    const bool current = line.current;
    // When the last report was already drawn, lastDraw is kept so the rate matches what was shown;
    // otherwise the rate is timed to now.
    if (!current) line.lastDraw = Clock::now();
    std::string text = Text(line);
    const std::size_t counted = text.size();
    if (written && line.last.direction == QXProgressReceiving && *written != line.last.bytesDone)
      text += "; " + SizeText(static_cast<double>(*written)) + " written, decoded";
    if (!note.empty()) text += ", " + note;
    // Redraws only when the last report was never drawn or when something was appended to its
    // text.
    if (!current || text.size() != counted) Draw(line, text);
  } else if (!note.empty()) {
    Draw(line, "  " + note);
  }
  if (line.drawn) std::fputs("\n", stderr);
  line = ProgressLine{};
}

void MakeRoomForLine() {
  ProgressLine& line = Line();
  if (!line.drawn) return;
  // Writes spaces over the old text and returns to the start, so the next print begins at column
  // 0.
  std::fprintf(stderr, "\r%*s\r", static_cast<int>(line.width), "");
  line.drawn = false;
  line.current = false;
  line.width = 0;
}

} // namespace qxws
