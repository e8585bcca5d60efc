// Writes a whole file through the kit once told to: prints "ready", waits for a line on its standard input
// (meanwhile the test limits what the process may write), then writes SIZE bytes of 'x' to PATH and
// prints "written" or "refused".
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kit.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: write_on_cue PATH SIZE\n");
    return 2;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar()) {
  }
  const std::string bytes(std::strtoul(argv[2], nullptr, 10), 'x');
  std::printf(kit::WriteWholeFile(argv[1], bytes) ? "written\n" : "refused\n");
  return 0;
}
