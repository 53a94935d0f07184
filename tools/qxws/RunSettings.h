#pragma once

// The library's switches beyond its documented behaviour, as qxws uses
// them: compressed answers, retries of a busy server and the response cache
// in the user's cache folder are on for every command (a tool for people
// wants them); the flags of qxws get (--no-compressed, --retry N,
// --no-cache) turn each off for one run. A library host that sets nothing
// has all three off.

#include "CommandLine.h"

#include <vector>

namespace qxws {

// The options of the flags, for the command's table of options.
const std::vector<OptionSpec>& RunSettingsOptions();

// Switches the three on, as process-wide defaults of the library.
void SwitchOnToolDefaults();

// Applies the flags of `line`. Throws UsageError for flags that contradict
// each other or a bad count.
void ApplyRunSettings(const CommandLine& line);

} // namespace qxws
