// What the shared kit offers its backends (never included by the game).
#pragma once

#include <cstdint>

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

// The diagnostic log "Log.txt" in the working directory: recreated by OpenLog (no log when the folder
// is not writable), each line "<ms since open>:<message>" in Shift-JIS ending CR LF, flushed as written.
void OpenLog(std::uint32_t now_ms);
void LogLine(std::uint32_t now_ms, const char* message_sjis);
void CloseLog();

// Optional record of present times for measurements (NETAPORON_FRAME_TIMES=<path>): started at
// Initialise, one note per present with the backend's monotonic clock in microseconds (and the kit clock,
// for the log line of the first frame), written at shut-down.
void StartFrameTimes();
void NoteFramePresented(std::int64_t now_micros, std::uint32_t now_ms);
void FinishFrameTimes();

}  // namespace kit
