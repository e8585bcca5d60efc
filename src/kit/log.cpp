// The diagnostic log "Log.txt": one line per event, timed from OpenLog, written through at once so a
// crash still leaves every line before it. It goes to the first folder that takes it: the start folder,
// else beside the program, else the user's state folder; its first line says which and why.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "backend_support.h"
#include "file_bytes.h"
#include "kit.h"

namespace kit {
namespace {

namespace fs = std::filesystem;

constexpr const char* kLogName = "Log.txt";

std::FILE* log_file = nullptr;
std::string log_path;  // UTF-8, absolute where the system could tell.
std::uint32_t opened_at = 0;
std::uint32_t (*log_clock)() = nullptr;

fs::path FromUtf8(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

std::string ToUtf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::string Absolute(const fs::path& folder) {
  std::error_code error;
  fs::path whole = fs::absolute(folder, error).lexically_normal();
  if (error) return ToUtf8(folder);
  if (!whole.has_filename() && whole.has_relative_path()) whole = whole.parent_path();  // "/x/." is "/x".
  return ToUtf8(whole);
}

// Creates `folder/Log.txt` anew; null, with why not in the system's words.
std::FILE* CreateLog(const fs::path& folder, std::string* why) {
  const fs::path file = folder / kLogName;
  std::error_code error;
  // A folder of that name stays untouched (removing an empty one would succeed).
  if (fs::is_directory(file, error)) {
    *why = "Log.txt there is a folder";
    return nullptr;
  }
  fs::remove(file, error);
  errno = 0;
  std::FILE* opened = OpenFile(file, true);
  if (opened == nullptr) *why = errno != 0 ? std::strerror(errno) : "cannot be created";
  return opened;
}

// By name: file identities are not to be trusted (Wine reports two mounts' roots as one file), and a
// folder reached by two names is merely tried twice.
bool SameFolder(const fs::path& a, const fs::path& b) { return Absolute(a) == Absolute(b); }

struct Candidate {
  fs::path folder;
  const char* where;    // "in the start folder", ...
  const char* refused;  // How a refusal is told in a later first line.
  bool create = false;  // Made first when missing.
};

}  // namespace

void OpenLog(std::uint32_t now_ms, const LogFolders& folders) {
  CloseLog();
  opened_at = now_ms;
  std::vector<Candidate> candidates{{".", "in the start folder", "the start folder"}};
  if (!folders.program_folder_utf8.empty() && !SameFolder(".", FromUtf8(folders.program_folder_utf8)))
    candidates.push_back({FromUtf8(folders.program_folder_utf8), "beside the program", "the program's folder"});
  if (!folders.state_folder_utf8.empty())
    candidates.push_back({FromUtf8(folders.state_folder_utf8), "in the user's state folder", "the state folder", true});

  std::string refusals;  // Why each earlier folder did not take it.
  for (const Candidate& candidate : candidates) {
    std::string why;
    std::error_code error;
    if (candidate.create && !fs::is_directory(candidate.folder, error)) {
      fs::create_directories(candidate.folder, error);
      if (error) why = error.message();
    }
    if (why.empty()) log_file = CreateLog(candidate.folder, &why);
    const std::string folder = Absolute(candidate.folder);
    if (log_file != nullptr) {
      log_path = ToUtf8(FromUtf8(folder) / kLogName);
      std::string first = std::string("Log.txt ") + candidate.where + ": " + folder;
      if (!refusals.empty()) first += " (" + refusals + ")";
      LogLine(now_ms, ShiftJis(first).c_str());
      return;
    }
    refusals += (refusals.empty() ? "" : "; ") + std::string(candidate.refused) + " " + folder +
                " cannot take it: " + why;
  }
}

const std::string& LogPath() { return log_path; }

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
  log_path.clear();
  if (log_file == nullptr) return;
  std::fclose(log_file);
  log_file = nullptr;
}

}  // namespace kit
