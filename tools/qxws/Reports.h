#pragma once

// The library's error list, as the tool shows it.

#include <string>

namespace qxws {

// Writes each report's text, as the library composed it, to standard error:
// once, without its trailing line breaks, control characters made visible
// (a report can quote what a server sent); then empties the list. True when
// there was a report.
bool PrintReports();

// A failed operation: the reports, or "qxws: " and `fallback` when there is
// none; then a login a server wanted and nobody could give. Returns 1, the
// exit code.
int Failed(const std::string& fallback);

// Empties the list.
void ClearReports();

// The reports' texts joined by "; ", each once and without its trailing line
// breaks (control characters not yet made visible); then empties the list.
std::string TakeReportText();

} // namespace qxws
