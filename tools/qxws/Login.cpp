/*
 * Gets the password for --user: the first line of --password-file comes first, then a hidden
 * question on a terminal, and a UsageError names both ways when neither gives one.
 */
#include "Login.h"

#include "Terminal.h"

namespace qxws {

std::optional<Secret> PasswordFromFile(const CommandLine& line) {
  const auto file = line.Value("--password-file");
  if (!file) return std::nullopt;
  // --user is checked only once a password file has been given.
  if (!line.Has("--user")) throw UsageError("--password-file needs --user");
  auto password = ReadFirstLine(*file);
  if (!password) throw UsageError("cannot read the password file '" + *file + "'");
  return password;
}

Secret PasswordOf(const CommandLine& line, const std::string& user, const std::string& question) {
  std::optional<Secret> password = PasswordFromFile(line);
  if (!password && CanAsk()) password = AskHidden(question);
  if (!password)
    throw UsageError("a password for " + user +
                     " is needed: give --password-file FILE, or run on a terminal");
  return std::move(*password);
}

} // namespace qxws
