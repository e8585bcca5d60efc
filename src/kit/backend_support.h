// What the shared kit offers its backends (never included by the game).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kit {

// The finished back buffer, 640 x 480 pixels of 0xAARRGGBB, row by row, alpha always 0xFF. It shows what
// was drawn up to this call: read it again after further drawing.
const std::uint32_t* CanvasPixels();

// Seeds the generator behind RandomInt; backends call it once during Initialise.
void SeedRandom(std::uint32_t seed);

// Size of a loaded image or tile; false for a handle that draws nothing. For tools and tests.
bool ImageSize(int handle, int* width, int* height);

// The voices a sound gets when the game asks LoadSound for `asked`: 0 or fewer means one, on every backend.
constexpr int SoundVoices(int asked) { return asked < 1 ? 1 : asked; }

// Frees every loaded image; part of every backend's ShutDown.
void ReleaseImages();

// Where Log.txt may go when the start folder cannot take it, in the order tried (UTF-8; empty: none).
struct LogFolders {
  std::string program_folder_utf8;  // The folder holding the running program.
  std::string state_folder_utf8;    // The user's own folder for the game's state, made when missing.
};

// The diagnostic log "Log.txt", recreated by OpenLog in the working directory when it can be written
// there, else in the first of `folders` that takes it (none at all when no folder does); its first line
// names the folder and why each earlier one did not take it. Each line "<ms since open>:<message>" in
// Shift-JIS ending CR LF, flushed as written.
void OpenLog(std::uint32_t now_ms, const LogFolders& folders = {});
// The log's path (UTF-8), or empty while there is no log.
const std::string& LogPath();
void LogLine(std::uint32_t now_ms, const char* message_sjis);
void CloseLog();
// The backend's clock, for lines logged by parts of the kit linked below the backends (the platform's file
// code), which cannot call it themselves; LogLineNow stamps a line with it (with the log's opening time
// while no clock is set). Backends set it in Initialise.
void SetLogClock(std::uint32_t (*now_ms)());
void LogLineNow(const char* message_sjis);

// One log line for a file the platform could not write, "file not written: PATH (REASON)", with the
// reason in the system's own words (both UTF-8): the error box only says that saving failed.
void LogFileNotWritten(std::string_view path_utf8, std::string_view reason_utf8);

// Optional record of present times for measurements (NETAPORON_FRAME_TIMES=<path>): started at
// Initialise, one note per present with the backend's monotonic clock in microseconds (and the kit clock,
// for the log line of the first frame), written at shut-down.
void StartFrameTimes();
void NoteFramePresented(std::int64_t now_micros, std::uint32_t now_ms);
// With the same variable, how long putting each frame on the screen took (the picture drawn and handed to
// the window; a wait for the display not counted), written to <path>.present at shut-down.
void NotePresentCost(std::int64_t micros);
void FinishFrameTimes();

}  // namespace kit
