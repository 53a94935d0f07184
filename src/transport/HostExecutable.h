#pragma once

#include <string>

namespace qx::transport {

// The full path of the running program, cut to MAX_PATH - 1 characters as the
// platform's module-name query into a MAX_PATH buffer would; empty when it
// cannot be read.
std::wstring HostExecutablePath();

} // namespace qx::transport
