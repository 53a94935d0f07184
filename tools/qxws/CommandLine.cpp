/*
 * Parses a command's words against its option table in one pass and then answers lookups. Words
 * not starting with '-', a lone "-", and everything after "--" are positional. "--name=value"
 * splits only for long options; otherwise an option that takes a value consumes the next word.
 * Values are stored under the option's long name, with an empty string standing for a flag, so
 * Has, Value and Values treat the short and long forms alike.
 */
#include "CommandLine.h"

#include <charconv>

namespace qxws {

CommandLine::CommandLine(const std::vector<std::string>& words,
                         const std::vector<OptionSpec>& options) {
  bool onlyPositional = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    // A lone "-" is shorter than two characters, so it is kept as a positional word.
    if (onlyPositional || word.size() < 2 || word[0] != '-') {
      m_positional.push_back(word);
      continue;
    }
    if (word == "--") {
      onlyPositional = true;
      continue;
    }
    if (word == "--help" || word == "-h") {
      m_help = true;
      continue;
    }
    std::string name = word;
    std::optional<std::string> inlineValue;
    // Only words starting with "--" split at '=', so "-o=x" is looked up whole and rejected as
    // unknown.
    if (const auto equals = word.find('=');
        word.rfind("--", 0) == 0 && equals != std::string::npos) {
      name = word.substr(0, equals);
      inlineValue = word.substr(equals + 1);
    }
    const OptionSpec* known = nullptr;
    for (const auto& o : options)
      if (name == o.name || (o.shortName && name == o.shortName)) known = &o;
    if (!known) throw UsageError("unknown option '" + name + "'");
    // Looked up by the long name, so "-o a -o b" counts as given twice just like "--output a
    // --output b".
    std::vector<std::string>& values = m_values[known->name];
    if (!values.empty() && !known->repeats)
      throw UsageError(std::string("option ") + known->name + " given twice");
    if (!known->takesValue) {
      if (inlineValue) throw UsageError(std::string("option ") + known->name + " takes no value");
      // A flag stores one empty value, which is what makes Has true and the twice-given check work
      // for flags.
      values.emplace_back();
      continue;
    }
    if (!inlineValue) {
      if (i + 1 >= words.size())
        throw UsageError(std::string("option ") + known->name + " needs a value");
      // The next word is taken as is, even when it starts with '-': "-o -x" stores "-x".
      inlineValue = words[++i];
    }
    values.push_back(*inlineValue);
  }
}

const std::string& CommandLine::Required(std::size_t index, const char* what) const {
  if (index >= m_positional.size()) throw UsageError(std::string("missing ") + what);
  return m_positional[index];
}

void CommandLine::AtMost(std::size_t count) const {
  if (m_positional.size() > count)
    throw UsageError("unexpected argument '" + m_positional[count] + "'");
}

std::optional<std::string> CommandLine::Value(const std::string& name) const {
  const auto found = m_values.find(name);
  // Returns the last value given, so for repeating options the latest wins; a flag yields an empty
  // string, not nullopt.
  if (found == m_values.end() || found->second.empty()) return std::nullopt;
  return found->second.back();
}

std::vector<std::string> CommandLine::Values(const std::string& name) const {
  const auto found = m_values.find(name);
  return found == m_values.end() ? std::vector<std::string>{} : found->second;
}

int ParseNumber(const std::string& text, const char* option) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars accepts a leading '-' but not '+' or spaces. Overflow sets ec, and trailing
  // characters such as in "12a" fail the end check.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size())
    throw UsageError(std::string(option) + " needs a whole number, not '" + text + "'");
  return value;
}

std::vector<int> ParseNumberList(const std::string& text, std::size_t count, const char* option) {
  std::vector<int> numbers;
  std::size_t start = 0;
  for (;;) {
    const auto comma = text.find(',', start);
    // On the last item comma is npos, and substr clamps the huge length to the rest of the text.
    // An empty item, as in "1,,3" or "1,", fails ParseNumber.
    numbers.push_back(ParseNumber(text.substr(start, comma - start), option));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  // The count is checked only after every item has parsed: "1,2" with count 3 parses both numbers,
  // then throws.
  if (numbers.size() != count)
    throw UsageError(std::string(option) + " needs " + std::to_string(count) +
                     " numbers separated by commas");
  return numbers;
}

} // namespace qxws
