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

bool AsksForHelp(const qxws::Words& words) {
  for (const auto& word : words) {
    if (word == "--") return false;
    if (word == "--help" || word == "-h") return true;
  }
  return false;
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
  return 2;
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs(qxws::GeneralHelp(), stderr);
    return 2;
  }
  const std::string command = argv[1];
  const qxws::Words words(argv + 2, argv + argc);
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
  const char* help = qxws::CommandHelp(command);
  if (!help) {
    std::fprintf(stderr, "qxws: unknown command '%s'\nTry 'qxws help'.\n", command.c_str());
    return 2;
  }
  if (AsksForHelp(words)) {
    std::fputs(help, stdout);
    return 0;
  }
  if (command == "demo") return qxws::RunDemo(argc - 2, argv + 2);
  qxws::InstallInterrupt();
  qxws::SwitchOnToolDefaults();
  try {
    const bool network =
        command == "get" || command == "post" || command == "xls" || command == "ftp";
    const int code = Dispatch(command, network ? qxws::TakeTraceOptions(words) : words);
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
