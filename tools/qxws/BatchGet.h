#pragma once

// qxws get with many URLs: one batch of the library, each body into a file
// of --output-dir, one progress line, a summary line.

#include "CommandLine.h"

#include <vector>

namespace qxws {

// The options only get with many URLs takes.
const std::vector<OptionSpec>& ManyUrlOptions();
// Whether `line` asks for many URLs (more than one, -i, --output-dir or
// --max-per-host).
bool WantsManyUrls(const CommandLine& line);
// Runs them: 0 when every item succeeded, 1 otherwise (each failure named on
// standard error with its URL), 130 when interrupted.
int RunGetMany(const CommandLine& line);

} // namespace qxws
