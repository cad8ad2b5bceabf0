// The sorel command: dispatches to the commands.
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "messages.h"

int main(int argc, char** argv) {
  using namespace sorel::cli;
  // A missing command is a usage error, so the text goes to stderr with status 2, while a
  // requested help goes to stdout with 0.
  if (argc < 2) {
    std::fputs(kMainUsage, stderr);
    return kExitUsage;
  }
  std::string command = argv[1];
  std::vector<std::string> args(argv + 2, argv + argc);
  if (command == "--version" || command == "-V") {
    std::fputs(kVersionText, stdout);
    return kExitOk;
  }
  if (command == "--help" || command == "-h" || command == "help") {
    // `sorel help play` is rewritten to `sorel play --help` and falls through to the dispatch
    // below; an unknown name after help ends in the same error as an unknown command.
    if (command == "help" && !args.empty()) {
      command = args[0];
      args = {"--help"};
    } else {
      std::fputs(kMainUsage, stdout);
      return kExitOk;
    }
  }
  if (command == "devices") return RunDevices(args);
  if (command == "info") return RunInfo(args);
  if (command == "play") return RunPlay(args);
  std::fprintf(stderr, "sorel: unknown command %s\n\n%s", command.c_str(), kMainUsage);
  return kExitUsage;
}
