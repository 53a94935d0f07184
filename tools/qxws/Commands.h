#pragma once

// The tool's commands. Each takes the words after its name and returns the
// exit code: 0 success, 1 the operation failed, 2 usage. Usage problems are
// thrown as UsageError.

#include <string>
#include <vector>

namespace qxws {

using Words = std::vector<std::string>;

int RunGet(const Words& words);
int RunPost(const Words& words);
int RunServers(const Words& words);
int RunAxis(const Words& words);
int RunEncrypt(const Words& words);
int RunDecrypt(const Words& words);
int RunXls(const Words& words);
int RunFtp(const Words& words);
int RunCache(const Words& words);
int RunDemo(int argc, char** argv);
// qxws --version
int RunVersion();

} // namespace qxws
