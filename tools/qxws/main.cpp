// qxws: a command-line tool over the library's public interface.

#include "CommandLine.h"
#include "Commands.h"
#include "Help.h"
#include "Interrupt.h"
#include "RunSettings.h"
#include "Verbose.h"

#include <cstdio>
#include <exception>
#include <string>

namespace {

// Scanning stops at "--", so "--help" after it is an ordinary argument: for `get URL -- --help`
// this returns false.
bool AsksForHelp(const qxws::Words& words) {
  for (const auto& word : words) {
    if (word == "--") return false;
    if (word == "--help" || word == "-h") return true;
  }
  return false;
}

// Options that may also stand before the command, as in `qxws -v get URL`:
// they reach the command as if given after its name.
struct LeadingOption {
  const char* name;
  // A value-taking option uses the next word unless it was written as NAME=VALUE.
  bool takesValue;
};
const LeadingOption kLeadingOptions[] = {
    {"-v", false},       {"--verbose", false},    {"--trace-time", false},
    {"--quiet", false},  {"-q", false},           {"--no-cache", false},
    {"--retry", true},   {"--compressed", false}, {"--no-compressed", false},
    {"--proxy", true},   {"--bypass", true},      {"--direct", false},
    {"--timeouts", true}};

// Moves the options before the command behind it; `argument` is left at the
// command's name. False, with the message printed, for an option that may
// not stand there.
bool TakeLeadingOptions(int argc, char** argv, int& argument, qxws::Words& options) {
  // The scan ends at the first word that does not start with '-', or at a lone "-", which becomes
  // the command.
  argument = 1;
  while (argument < argc && argv[argument][0] == '-' && argv[argument][1] != '\0') {
    const std::string word = argv[argument];
    // These stop the scan with argument pointing at them, so main handles them as the command
    // word.
    if (word == "--version" || word == "--help" || word == "-h") return true;
    // The name is cut at '=' so "--retry=3" is looked up as "--retry".
    const std::string name = word.substr(0, word.find('='));
    const LeadingOption* known = nullptr;
    for (const auto& o : kLeadingOptions)
      if (name == o.name) known = &o;
    if (!known) {
      std::fprintf(stderr, "qxws: unknown option '%s' before the command\nTry 'qxws help'.\n",
                   name.c_str());
      return false;
    }
    options.push_back(word);
    ++argument;
    // "--proxy HOST" moves two words and "--proxy=HOST" moves one; a value-taking option as the
    // last word is an error.
    if (known->takesValue && name == word) {
      if (argument >= argc) {
        std::fprintf(stderr, "qxws: option %s needs a value\n", name.c_str());
        return false;
      }
      options.emplace_back(argv[argument++]);
    }
  }
  return true;
}

int Dispatch(const std::string& command, const qxws::Words& words) {
  if (command == "get") return qxws::RunGet(words);
  if (command == "post") return qxws::RunPost(words);
  if (command == "servers") return qxws::RunServers(words);
  if (command == "axis") return qxws::RunAxis(words);
  if (command == "encrypt") return qxws::RunEncrypt(words);
  if (command == "decrypt") return qxws::RunDecrypt(words);
  if (command == "xls") return qxws::RunXls(words);
  if (command == "ftp") return qxws::RunFtp(words);
  if (command == "cache") return qxws::RunCache(words);
  // Exit code 2 for a command that has help text but no runner here.
  return 2;
}

} // namespace

int main(int argc, char** argv) {
  int at = 1;
  qxws::Words leading;
  if (!TakeLeadingOptions(argc, argv, at, leading)) return 2;
  // Nothing left after the leading options prints the general help to stderr with exit code 2.
  if (at >= argc) {
    std::fputs(qxws::GeneralHelp(), stderr);
    return 2;
  }
  const std::string command = argv[at];
  qxws::Words words(argv + at + 1, argv + argc);
  if (command == "--version") {
    if (!words.empty()) {
      std::fputs("qxws --version takes no arguments\n", stderr);
      return 2;
    }
    return qxws::RunVersion();
  }
  if (command == "help" || command == "--help" || command == "-h") {
    if (words.empty()) {
      std::fputs(qxws::GeneralHelp(), stdout);
      return 0;
    }
    const char* help = qxws::CommandHelp(words[0]);
    if (!help) {
      std::fprintf(stderr, "qxws: unknown command '%s'\nTry 'qxws help'.\n", words[0].c_str());
      return 2;
    }
    std::fputs(help, stdout);
    return 0;
  }
  // A command is known only if it has help text, and this is checked before any options are
  // parsed.
  const char* help = qxws::CommandHelp(command);
  if (!help) {
    std::fprintf(stderr, "qxws: unknown command '%s'\nTry 'qxws help'.\n", command.c_str());
    return 2;
  }
  if (AsksForHelp(words)) {
    std::fputs(help, stdout);
    return 0;
  }
  // demo gets the raw arguments after its name, without the leading options, before interrupt
  // handling and tool defaults are set up.
  if (command == "demo") return qxws::RunDemo(argc - at - 1, argv + at + 1);
  // Leading options go in front of the command's own words, so they parse as if written straight
  // after its name.
  words.insert(words.begin(), leading.begin(), leading.end());
  qxws::InstallInterrupt();
  qxws::SwitchOnToolDefaults();
  try {
    const bool network =
        command == "get" || command == "post" || command == "xls" || command == "ftp";
    // Only the network commands have their trace options taken out before dispatch.
    const int code = Dispatch(command, network ? qxws::TakeTraceOptions(words) : words);
    // An interrupt overrides both the command's exit code and any exception it threw.
    return qxws::Interrupted() ? qxws::ReportInterrupt() : code;
  } catch (const qxws::UsageError& e) {
    if (qxws::Interrupted()) return qxws::ReportInterrupt();
    std::fprintf(stderr, "qxws %s: %s\nTry 'qxws %s --help'.\n", command.c_str(), e.what(),
                 command.c_str());
    return 2;
  } catch (const std::exception& e) {
    if (qxws::Interrupted()) return qxws::ReportInterrupt();
    // LocalFileError among them: a file of the person's, in the tool's words.
    std::fprintf(stderr, "qxws: %s\n", e.what());
    return 1;
  }
}
