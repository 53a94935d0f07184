#pragma once

// The library's error list, as the tool shows it.

namespace qxws {

// Writes each report's text, as the library composed it, to standard error
// (a line end added where the text has none) and empties the list. True when
// there was a report.
bool PrintReports();

// Empties the list.
void ClearReports();

} // namespace qxws
