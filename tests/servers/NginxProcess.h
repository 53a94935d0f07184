#pragma once

// nginx as the test fixtures start it: one configuration with what every
// fixture needs (workers that can read the tests' private folders; logs,
// pid and temporary folders inside the fixture's folder) around the
// fixture's own http block.

#include "TestServers.h"

#include <sys/types.h>

#include <string>
#include <vector>

namespace qx::test {

// Writes `dir`/nginx.conf with `http` inside its http block, starts nginx and
// waits up to 15 seconds until each of `ports` accepts on 127.0.0.1. Throws
// std::runtime_error with nginx's output when it does not start.
pid_t StartNginx(const TempDir& dir, const std::string& http, const std::vector<int>& ports);

} // namespace qx::test
