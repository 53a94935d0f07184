#pragma once

#include <string>

namespace qx {
// The pass phrase under which server lists opened now encrypt passwords.
std::string ServerListPassPhrase();
} // namespace qx
