// The diagnostic log "Log.txt": one line per event, timed from OpenLog, written through at once so a
// crash still leaves every line before it.
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "backend_support.h"

namespace kit {
namespace {

constexpr const char* kLogName = "Log.txt";

std::FILE* log_file = nullptr;
std::uint32_t opened_at = 0;
std::uint32_t (*log_clock)() = nullptr;

}  // namespace

void OpenLog(std::uint32_t now_ms) {
  CloseLog();
  // A folder of that name stays untouched (removing an empty one would succeed); then there is no log.
  std::error_code error;
  if (std::filesystem::is_directory(kLogName, error)) return;
  std::filesystem::remove(kLogName, error);
  log_file = std::fopen(kLogName, "wb");
  opened_at = now_ms;
}

void LogLine(std::uint32_t now_ms, const char* message_sjis) {
  if (log_file == nullptr) return;
  // The clock is 31 bits wide: the difference modulo 2^31 stays right across its wrap.
  const std::uint32_t since_open = (now_ms - opened_at) & 0x7FFFFFFFu;
  std::fprintf(log_file, "%lu:%s\r\n", static_cast<unsigned long>(since_open),
               message_sjis != nullptr ? message_sjis : "");
  std::fflush(log_file);
}

void SetLogClock(std::uint32_t (*now_ms)()) { log_clock = now_ms; }

void LogLineNow(const char* message_sjis) {
  if (log_file == nullptr) return;  // Without a log the clock is not read at all.
  LogLine(log_clock != nullptr ? log_clock() : opened_at, message_sjis);
}

void CloseLog() {
  if (log_file == nullptr) return;
  std::fclose(log_file);
  log_file = nullptr;
}

}  // namespace kit
