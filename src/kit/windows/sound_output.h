// The two ways the Windows backend plays the shared mixer's output (sound.cpp: waveOut; wasapi.cpp:
// event-driven shared-mode WASAPI). Each feeds its device from a time-critical thread of its own that
// shares no lock with the game thread, keeps the shared adaptive depth queued, and rests when the game
// does. Never included by the game or the shared kit.
#pragma once

#include <cstdio>
#include <string>

#include "mixer.h"
#include "output_depth.h"
#include "windows/win_backend.h"

namespace kit::win {

// How much is kept queued (output_depth.h): 25 ms at first; each time the device played silence 10 ms
// more, up to 100 ms (a machine too busy for 25 ms trades latency for unbroken sound), and 5 ms back
// after every 30 s without. The device's reports may come up to 20 ms late (a buffer-done or a period
// late, what it takes at once).
constexpr OutputDepthLimits kOutputDepth{Mixer::kRate, 1100, 4400, 440, 30'000'000, 880};

// The mixer's own format (44.1 kHz, 16-bit, stereo) as the devices take it.
inline WAVEFORMATEX MixerFormat() {
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = Mixer::kChannels;
  format.nSamplesPerSec = Mixer::kRate;
  format.wBitsPerSample = 16;
  format.nBlockAlign = format.nChannels * format.wBitsPerSample / 8;
  format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
  return format;
}

// Time-critical, where the system allows it (the feeder has only what is queued to refill it before the
// device runs dry); returns the log line saying what it got.
inline std::string RaiseFeeder(HANDLE thread) {
  const bool raised = SetThreadPriority(thread, THREAD_PRIORITY_TIME_CRITICAL) != 0;
  char line[96];
  snprintf(line, sizeof line, "audio thread priority: %d%s", GetThreadPriority(thread),
           raised ? " (time-critical)" : " (time-critical refused)");
  return line;
}

// What an output tells at shut-down, for the log.
struct OutputFigures {
  int underruns = 0;
  double silence_ms = 0;
  double queued_ms = 0;
};

// Opens the default endpoint in shared mode at the mixer's format and starts feeding it; false (with
// why) when it cannot, leaving nothing open.
bool OpenWasapi(Mixer& mixer, std::string* why);
// The game rests (the stream is let go, what it held unplayed kept) and goes on where it stopped.
void RestWasapi();
void GoOnWasapi();
OutputFigures CloseWasapi();

}  // namespace kit::win
