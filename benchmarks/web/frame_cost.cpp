// The cost of each frame of the game's work (clear, mouse, one frame of the visit, pacing) on the headless
// backend: the same scripted visit on the game's own assets, built natively and for wasm, so the two can
// be compared frame for frame. Runs the visit nine times and keeps each frame's fastest time, so a busy
// machine does not make an ordinary frame look like the busiest; prints
//   frame_cost_busiest: <microseconds> us (frame <n>)
//   frame_cost_mean: <microseconds> us
//   frame_cost ASSET_FOLDER
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <vector>

#include "fixture.h"
#include "game_main.h"
#include "headless/headless.h"

int main(int argc, char** argv) {
  if (argc < 2 || chdir(argv[1]) != 0) {
    std::fprintf(stderr, "usage: %s ASSET_FOLDER (holding img/ and sound/)\n", argv[0]);
    return 2;
  }
  constexpr int kFrames = 3904;  // Title, the visit, closing time, the first bill frame.
  constexpr int kRuns = 9;
  using Clock = std::chrono::steady_clock;
  std::vector<double> fastest(kFrames, std::numeric_limits<double>::max());
  for (int run = 0; run < kRuns; ++run) {
    Clock::time_point last = Clock::now();
    headless::Script script;
    script.frames = kFrames;
    script.mouse = fixture::ScriptedPlayer;
    script.on_present = [&](int frame, const std::uint32_t*) {
      const Clock::time_point now = Clock::now();
      fastest[frame] = std::min(fastest[frame], std::chrono::duration<double, std::micro>(now - last).count());
      last = now;
    };
    headless::Reset(script);
    if (RunGame() != 0) return 1;
  }
  // Frame 0 also pays for loading the assets.
  const auto busiest = std::max_element(fastest.begin() + 1, fastest.end());
  double total = 0;
  for (int i = 1; i < kFrames; ++i) total += fastest[i];
  std::printf("frame_cost_busiest: %.1f us (frame %d)\n", *busiest, static_cast<int>(busiest - fastest.begin()));
  std::printf("frame_cost_mean: %.1f us\n", total / (kFrames - 1));
  return 0;
}
