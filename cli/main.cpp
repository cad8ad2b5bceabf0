// The sorel command.
#include <cstdio>
#include <cstring>

#include "sorel.h"

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("sorel 0.1.0\n");
    return 0;
  }
  std::fprintf(stderr, "usage: sorel COMMAND ...\n");
  return 2;
}
