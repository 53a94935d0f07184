#pragma once

// The arguments of one command: its positional words and its options, read
// against the command's table of options. A word that breaks the table
// throws UsageError, which main turns into exit code 2.

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qxws {

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct OptionSpec {
  const char* name;      // "--query"
  const char* shortName; // "-o", or null
  bool takesValue;
  bool repeats = false;
};

class CommandLine {
public:
  // `words` are the command's words after its name. "--help" and "-h" are
  // known to every command.
  CommandLine(const std::vector<std::string>& words, const std::vector<OptionSpec>& options);

  bool WantsHelp() const { return m_help; }
  const std::vector<std::string>& Positional() const { return m_positional; }
  // The positional word at `index`; UsageError naming `what` when missing.
  const std::string& Required(std::size_t index, const char* what) const;
  // UsageError when more than `count` positional words were given.
  void AtMost(std::size_t count) const;

  bool Has(const std::string& name) const { return m_values.count(name) != 0; }
  std::optional<std::string> Value(const std::string& name) const;
  std::vector<std::string> Values(const std::string& name) const;

private:
  bool m_help = false;
  std::vector<std::string> m_positional;
  std::map<std::string, std::vector<std::string>> m_values;
};

// "C,S,R" as three whole numbers; UsageError naming `option` otherwise.
std::vector<int> ParseNumberList(const std::string& text, std::size_t count, const char* option);
int ParseNumber(const std::string& text, const char* option);

} // namespace qxws
