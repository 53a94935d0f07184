#pragma once

// The password of a login given with --user: the first line of
// --password-file, or asked without echo on a terminal. Never taken from
// the command line itself.

#include "CommandLine.h"
#include "Secret.h"

#include <optional>
#include <string>

namespace qxws {

// The password of --password-file; nullopt without that option. UsageError
// when the file cannot be read or --user is missing.
std::optional<Secret> PasswordFromFile(const CommandLine& line);

// The password of `user`: from --password-file, else asked with `question`
// on a terminal; UsageError when neither gives one.
Secret PasswordOf(const CommandLine& line, const std::string& user, const std::string& question);

} // namespace qxws
