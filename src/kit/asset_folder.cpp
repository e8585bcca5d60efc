/*
 * Settles once which folder relative asset names are resolved against, then builds paths, log
 * lines and the start-up message from that choice. ChooseAssetFolder sets the two variables shared
 * here: AssetPath reads the folder and Log reads the clock, so before it runs names pass through
 * unchanged and log lines are dropped. Text stays UTF-8 throughout and becomes Shift-JIS only as
 * it leaves for the log or the message box.
 */
#include "asset_folder.h"

#include <filesystem>
#include <system_error>

#include "backend_support.h"
#include "file_bytes.h"
#include "kit.h"

namespace kit {
namespace {

std::string chosen;  // UTF-8; empty: the working folder.
std::uint32_t (*clock)() = nullptr;

// Goes through u8string because a path built from a plain std::string is read in the platform's
// narrow encoding, which need not be UTF-8.
std::filesystem::path FromUtf8(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string ToUtf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// The error_code overloads make a missing or unreadable folder count as false instead of throwing.
bool HoldsAssets(const std::filesystem::path& folder) {
  std::error_code error;
  return std::filesystem::is_directory(folder / "img", error) && std::filesystem::is_directory(folder / "sound", error);
}

void Log(const std::string& utf8) {
  if (clock != nullptr) LogLine(clock(), ShiftJis(utf8).c_str());
}

}  // namespace

bool ChooseAssetFolder(const std::string& program_folder_utf8, std::uint32_t (*now_ms)()) {
  chosen.clear();
  // Set before the checks, since the Log calls below write nothing without a clock.
  clock = now_ms;
  if (HoldsAssets(".")) return true;
  if (!program_folder_utf8.empty() && HoldsAssets(FromUtf8(program_folder_utf8))) {
    chosen = program_folder_utf8;
    Log("assets from the program's folder: " + chosen);
    return true;
  }
  Log("no img and sound folders here or beside the program: assets from the working folder");
  return false;
}

std::string NoAssetFoldersText(const std::string& program_folder_utf8, const std::string& log_path_utf8) {
  std::error_code error;
  const std::filesystem::path start = std::filesystem::current_path(error);
  const std::string start_utf8 = error ? std::string(".") : ToUtf8(start);
  std::string folders = "  " + start_utf8 + "\n";
  // Compared as text, so that one folder is not listed twice when the game starts in its own
  // folder.
  if (!program_folder_utf8.empty() && program_folder_utf8 != start_utf8) folders += "  " + program_folder_utf8 + "\n";
  const std::string japanese_log = log_path_utf8.empty() ? "Log.txt はどこにも書けませんでした。\n"
                                                         : "くわしくは Log.txt にあります:\n  " + log_path_utf8 + "\n";
  const std::string english_log = log_path_utf8.empty() ? "Log.txt could not be written anywhere."
                                                        : "Log.txt tells more:\n  " + log_path_utf8;
  return ShiftJis("画像と音のフォルダー (img と sound) が見つかりません。探したフォルダー:\n" + folders +
                  "このまま始めますが、絵は出ず音も鳴りません。netaporon を img と sound のあるフォルダーに"
                  "置いて起動してください。\n" + japanese_log + "\n" +
                  "The picture and sound folders (img and sound) were not found. Looked in:\n" + folders +
                  "The game starts anyway, without pictures or sound. Start netaporon beside its img and "
                  "sound folders.\n" + english_log);
}

void ForgetAssetFolder() {
  chosen.clear();
  clock = nullptr;
}

std::string AssetPath(const char* name) {
  if (name == nullptr) return {};
  const std::string text = name;
  // With "/opt/game" chosen, "img/a.png" becomes "/opt/game/img/a.png". The leading slash is
  // tested separately because on Windows "/a.png" names no drive and so is not absolute.
  if (chosen.empty() || text.empty() || FromUtf8(text).is_absolute() || text[0] == '/' || text[0] == '\\')
    return text;
  return ToUtf8(FromUtf8(chosen) / FromUtf8(text));
}

void LogAssetNotLoaded(const std::string& path, const char* why) {
  // A null reason is replaced first, as appending a null pointer to a std::string is undefined.
  Log("asset not loaded: " + path + " (" + (why != nullptr ? why : "unknown reason") + ")");
}

void LogSoundWithoutOutput(const std::string& path) {
  // The probe only selects the reason; a line is logged either way.
  const ReadProblem problem = ProbeFile(path.c_str());
  LogAssetNotLoaded(path, problem != ReadProblem::None ? Describe(problem) : "no sound output");
}

}  // namespace kit
