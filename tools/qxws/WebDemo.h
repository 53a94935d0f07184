#pragma once

#include <string>

namespace qxws {

// The main job against the demo's sample service on `port`: keep a server
// list, fetch capabilities through the default server, read them with
// namespace prefixes, answer a password prompt, and report a bad answer.
// Temporary files go into `workDir`.
bool RunWebDemo(unsigned short port, const std::wstring& workDir);

} // namespace qxws
