// The two ways the Windows backend plays the shared mixer's output (sound.cpp: waveOut; wasapi.cpp:
// event-driven shared-mode WASAPI). Each feeds its device from a time-critical thread of its own that
// shares no lock with the game thread, keeps the shared adaptive depth queued, and rests when the game
// does. Never included by the game or the shared kit.
#pragma once

#include <string>

#include "mixer.h"
#include "output_depth.h"

namespace kit::win {

// How much is kept queued (output_depth.h): 25 ms at first; each time the device played silence 10 ms
// more, up to 100 ms (a machine too busy for 25 ms trades latency for unbroken sound), and 5 ms back
// after every 30 s without. The device's reports may come up to 20 ms late (a buffer-done or a period
// late, what it takes at once).
constexpr OutputDepthLimits kOutputDepth{Mixer::kRate, 1100, 4400, 440, 30'000'000, 880};

// What an output tells at shut-down, for the log.
struct OutputFigures {
  int underruns = 0;
  double silence_ms = 0;
  double queued_ms = 0;
};

// Opens the default endpoint in shared mode at the mixer's format and starts feeding it; false (with
// why) when it cannot, leaving nothing open.
bool OpenWasapi(Mixer& mixer, std::string* why);
// The game rests (the stream stops, keeping what it holds) and goes on where it stopped.
void RestWasapi();
void GoOnWasapi();
OutputFigures CloseWasapi();

}  // namespace kit::win
