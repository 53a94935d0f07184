// qxws: a command-line tool over the library's public interface.

#include "Commands.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

void PrintUsage() {
  std::puts("usage: qxws demo            walk through the library end to end\n"
            "       qxws help            this text");
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], "help") == 0 || std::strcmp(argv[1], "--help") == 0) {
    PrintUsage();
    return argc < 2 ? 2 : 0;
  }
  const std::string command = argv[1];
  if (command == "demo") return qxws::RunDemo(argc - 2, argv + 2);
  std::fprintf(stderr, "qxws: unknown command '%s'\n", argv[1]);
  PrintUsage();
  return 2;
}
