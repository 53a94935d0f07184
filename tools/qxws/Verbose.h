#pragma once

// -v / --verbose: the library's network trace on standard error, in the
// shape people know from command-line HTTP clients: "> " what was sent,
// "< " what came back, "* " notes. --trace-time puts the time of day before
// each line (and implies -v).

#include <string>
#include <vector>

namespace qxws {

// The words without the trace options (up to "--"), installing the trace
// handler when one of them was given.
std::vector<std::string> TakeTraceOptions(const std::vector<std::string>& words);

} // namespace qxws
