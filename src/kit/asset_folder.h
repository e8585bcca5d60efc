// The one folder the game's asset paths ("img/...", "sound/...") are read from, chosen at initialisation:
// a game started by a shortcut or launcher with another start folder still finds the assets beside the
// program. The log stays in the working folder.
#pragma once

#include <cstdint>
#include <string>

namespace kit {

// The working folder when img/ and sound/ both stand there, else `program_folder_utf8` (the folder
// holding the running program, as the backend finds it; empty when unknown) when both stand there, else
// the working folder. The log names the folder chosen when it is not the working folder; `now_ms` is the
// backend's clock for the log's time stamps (until a backend chooses, failed loads are not logged). False
// when neither folder holds them: the backend then shows NoAssetFoldersText in its message box.
bool ChooseAssetFolder(const std::string& program_folder_utf8, std::uint32_t (*now_ms)());

// What the player is told at start when no asset folder was found (Shift-JIS, Japanese then English): the
// folders looked in (the working folder, the program's) and where the log is (`log_path_utf8`, empty for
// none). A game without its pictures and sounds would otherwise run on as a black window without a word.
std::string NoAssetFoldersText(const std::string& program_folder_utf8, const std::string& log_path_utf8);
// Its caption.
constexpr const char* kNoAssetFoldersCaptionUtf8 = "ネタポロン: img と sound がありません / img and sound not found";
// Back to the working folder (shut-down, and backends that never choose).
void ForgetAssetFolder();

// `name` as the file to open: inside the chosen folder, unchanged for an absolute name or when the
// working folder was chosen.
std::string AssetPath(const char* name);

// One log line for an asset that did not load: "asset not loaded: PATH (why)".
void LogAssetNotLoaded(const std::string& path, const char* why);
// The same for a sound refused because there is no sound output: a file that is not there either is
// worth knowing about first.
void LogSoundWithoutOutput(const std::string& path);

}  // namespace kit
