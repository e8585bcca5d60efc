// What the shared mixer costs the audio thread: CPU time to mix one second of output with three voices
// of a stereo sound at 22.05 kHz (each through its own converter), and the same at the output rate
// (copied). Prints "name: value unit".
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <vector>

#include "mixer.h"

namespace {

double CpuMsPerSecondOfAudio(int rate) {
  std::vector<std::int16_t> sound(std::size_t(rate) * 2 * 2);  // Two seconds of stereo, looped.
  for (std::size_t i = 0; i < sound.size(); ++i) sound[i] = std::int16_t(8000 * std::sin(double(i) * 0.3));
  kit::Mixer mixer;
  const int handle = mixer.AddSound(rate, 2, sound.data(), sound.size(), 3);
  for (int voice = 0; voice < 3; ++voice) mixer.Play(handle, true);
  std::vector<std::int16_t> out(2 * 1024);
  constexpr int kSeconds = 20;
  const std::clock_t start = std::clock();
  for (int i = 0; i < kSeconds * kit::Mixer::kRate / 1024; ++i) mixer.Mix(out.data(), 1024);
  return 1000.0 * double(std::clock() - start) / CLOCKS_PER_SEC / kSeconds;
}

}  // namespace

int main() {
  std::printf("mixer_three_voices_22050_cpu: %.2f ms per s\n", CpuMsPerSecondOfAudio(22050));
  std::printf("mixer_three_voices_44100_cpu: %.2f ms per s\n", CpuMsPerSecondOfAudio(kit::Mixer::kRate));
  return 0;
}
