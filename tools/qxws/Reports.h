#pragma once

// The library's error list, as the tool shows it.

namespace qxws {

// Writes each report's text, as the library composed it, to standard error:
// once, without its trailing line breaks, control characters made visible
// (a report can quote what a server sent); then empties the list. True when
// there was a report.
bool PrintReports();

// Empties the list.
void ClearReports();

} // namespace qxws
