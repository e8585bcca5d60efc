/*
 * Each input overwrites one file per process, whose path is built once and includes the process
 * id, so fuzzers running side by side do not share it.
 */
#include "temp_file.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {
namespace {

std::string& ScratchPath() {
  static std::string path = [] {
    const char* dir = std::getenv("TMPDIR");
    std::string p = std::string(dir && *dir ? dir : "/tmp") + "/netaporon-fuzz-" + std::to_string(getpid());
    std::atexit([] { std::remove(ScratchPath().c_str()); });
    return p;
  }();
  return path;
}

}  // namespace

const char* WriteScratchFile(const std::uint8_t* data, std::size_t size) {
  const std::string& path = ScratchPath();
  std::FILE* file = std::fopen(path.c_str(), "wb");
  // fclose is checked too, because buffered bytes may fail to reach the file only there.
  if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) {
    std::perror(path.c_str());
    std::abort();
  }
  return path.c_str();
}

}  // namespace fuzz
