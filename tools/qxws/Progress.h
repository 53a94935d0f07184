#pragma once

// The progress line on standard error: one line, redrawn in place, for the
// body going out and the one coming in. Lines that other parts print while
// it stands (the -v trace) first take the line over, and the progress is
// drawn again below them.

#include <cstdint>
#include <optional>
#include <string>

namespace qxws {

// Installs the library's progress handler that draws the line.
void InstallProgress();
// Draws the last count if it was not drawn yet, and ends the line; then the
// handler only cancels on Ctrl-C again. `written`, the bytes of the body as
// written (more than arrived when the answer came compressed), is told when
// it differs from the count; `note` ("from cache, revalidated") ends the
// line.
void FinishProgress(std::optional<std::uint64_t> written = std::nullopt,
                    const std::string& note = {});
// The line of a batch: items finished of all, bytes received, time. Ctrl-C
// cancels the whole batch.
void InstallBatchProgress();
// Ends the batch's line.
void FinishBatchProgress();

// Clears a drawn line, so that a whole line can be printed in its place.
void MakeRoomForLine();

// "1.5 MiB"
std::string SizeText(double bytes);

} // namespace qxws
