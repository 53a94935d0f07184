#pragma once

#include "CommandLine.h"

#include <string>

namespace qxws {

// The -H values as "Name: value" lines joined with CR LF, as the transport
// adds them; UsageError for a value that is no such line.
std::wstring HeaderText(const CommandLine& line);

} // namespace qxws
