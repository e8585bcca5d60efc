// The headless backend's controls: a script of input, time and answers in, a record of what the game did out.
// Tests and tools run the real game loop with it; nothing here touches a display or an audio device.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kit.h"

namespace headless {

struct MouseSample {
  int buttons = 0;  // kit::kLeftButton | kit::kRightButton | kit::kMiddleButton
  int x = 0;
  int y = 0;
};

// After presenting frame `after_frame` the window goes inactive for `milliseconds` of virtual time.
struct InactiveStretch {
  int after_frame = 0;
  int milliseconds = 0;
};

// One answer of the save dialog, used in order; once they run out the player cancels.
struct DialogAnswer {
  kit::DialogResult result = kit::DialogResult::Cancelled;
  std::string path;  // The chosen path, for Chosen.
};

struct Script {
  std::uint32_t seed = 20261213;                          // Seeds the kit's generator at Initialise.
  std::uint32_t clock_start_ms = 1000;                     // Virtual clock at start; it is 31 bits wide.
  int vblank_ms = 0;                                       // Virtual time each Present waits.
  int work_ms = 0;                                         // Virtual time each ReadClock call costs.
  bool initialise_fails = false;                           // Initialise returns -1.
  int frames = 1;                                          // Frames presented before the window closes.
  std::function<MouseSample(int frame)> mouse;             // One sample per frame; empty: idle at (0, 0).
  std::vector<InactiveStretch> inactive;
  std::vector<DialogAnswer> dialogs;
  std::function<void(int frame, const std::uint32_t* pixels)> on_present;  // The finished 640 x 480 canvas.
  // Set: Initialise looks for img/ and sound/ in the working folder, then in this "program's folder", as
  // the desktop backends do, and records the box they show when neither holds them. Unset: no looking.
  std::optional<std::string> program_folder;
};

struct SoundEvent {
  enum class Op { Play, Stop, Pause, Resume };
  Op op = Op::Play;
  int frame = 0;      // Frames presented before the event.
  int handle = 0;     // 0 for Pause/Resume, which affect every voice.
  kit::PlayMode mode = kit::PlayMode::Once;
  bool operator==(const SoundEvent&) const = default;
};

struct DialogShown {
  int frame = 0;
  std::string offered_path;  // What the path buffer held when the dialog opened.
  std::string title;
  std::string filter_name;
  std::string filter_pattern;
};

struct ErrorBoxShown {
  int frame = 0;
  std::string text;     // Shift-JIS, as the game passed it.
  std::string caption;
};

struct Record {
  int frames_presented = 0;
  int pumps = 0;
  bool initialised = false;
  bool shut_down = false;
  std::string caption;                   // Shift-JIS window caption.
  std::vector<std::string> sound_paths;  // Index = handle - 1, for every load that succeeded.
  std::vector<std::string> failed_sound_loads;
  std::vector<SoundEvent> sounds;
  std::vector<int> sleeps_ms;
  std::vector<DialogShown> dialogs;
  std::vector<ErrorBoxShown> error_boxes;
};

// Starts a fresh run: the script is taken, the record emptied. Call before the game's entry point.
void Reset(Script script);
const Record& GetRecord();
// Forgets the sounds and sleeps recorded so far (a long run checks them piece by piece).
void DropRecordedEvents();
// FNV-1a of a canvas, for compact comparisons.
std::uint64_t HashCanvas(const std::uint32_t* pixels);

}  // namespace headless
