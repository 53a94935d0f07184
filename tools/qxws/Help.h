#pragma once

// The help texts of the tool and of each command.

#include <string>

namespace qxws {

const char* GeneralHelp();
// Null for a name that is not a command.
const char* CommandHelp(const std::string& command);

} // namespace qxws
