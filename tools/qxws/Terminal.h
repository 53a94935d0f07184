#pragma once

// Talking to the person at the terminal: questions on standard error,
// answers from standard input, passwords without echo. Without a terminal on
// standard input nothing is asked.

#include "Secret.h"

#include <optional>
#include <string>

namespace qxws {

// Standard input is a terminal, so questions can be asked.
bool CanAsk();
// Standard error is a terminal, so a progress line can be drawn.
bool CanShowProgress();

// Writes `question` to standard error and reads one line from standard
// input; nullopt at end of input.
std::optional<std::string> Ask(const std::string& question);
// The same without echo, for a password or key: the answer is read straight
// from the terminal into a Secret, so no buffer keeps a copy.
std::optional<Secret> AskHidden(const std::string& question);

// The first line of a file (a password or key kept out of the command line);
// nullopt when the file cannot be read.
std::optional<Secret> ReadFirstLine(const std::string& path);
// All of a file descriptor (standard input), read into a Secret.
std::optional<Secret> ReadAll(int fd);

} // namespace qxws
