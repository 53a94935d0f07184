#pragma once

#include <string>

namespace qx::transport {

// The name of the running program without its folder (what a server may
// learn of it as the user agent), cut to MAX_PATH - 1 characters; empty when
// it cannot be read.
std::wstring HostExecutableName();

} // namespace qx::transport
