// Measurement hook: with NETAPORON_FRAME_TIMES=<path> in the environment, the time each frame finished
// presenting is kept in memory and written to <path> at shut-down, one line per frame, in microseconds of
// the backend's monotonic clock (on Linux CLOCK_MONOTONIC, which Python's time.monotonic() reads, so a
// benchmark can relate it to its own timestamps), and each present's cost to <path>.present the same way.
// Without the variable nothing is recorded. The first present is also noted in the log.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "backend_support.h"
#include "kit.h"

namespace kit {
namespace {

bool first_frame_logged = false;
std::string path;
std::vector<std::int64_t> times;
std::vector<std::int64_t> costs;

void WriteLines(const std::string& to, const std::vector<std::int64_t>& values) {
  if (std::FILE* file = std::fopen(to.c_str(), "w")) {
    for (std::int64_t value : values) std::fprintf(file, "%lld\n", static_cast<long long>(value));
    std::fclose(file);
  }
}

}  // namespace

void StartFrameTimes() {
  first_frame_logged = false;
  times.clear();
  costs.clear();
  const char* wanted = std::getenv("NETAPORON_FRAME_TIMES");
  path = wanted != nullptr ? wanted : "";
  if (path.empty()) return;
  times.reserve(8192);
  costs.reserve(8192);
}

void NotePresentCost(std::int64_t micros) {
  if (!path.empty()) costs.push_back(micros);
}

void NoteFramePresented(std::int64_t now_micros, std::uint32_t now_ms) {
  if (!path.empty()) times.push_back(now_micros);
  if (!first_frame_logged) {
    first_frame_logged = true;
    LogLine(now_ms, "first frame presented");
  }
}

void FinishFrameTimes() {
  if (path.empty()) return;
  WriteLines(path, times);
  WriteLines(path + ".present", costs);
  path.clear();
  times.clear();
  costs.clear();
}

}  // namespace kit
