// What both Linux sound devices share: the queue's limits, the audio thread's clock and its scheduling.
#include "sdl/sound_device.h"

#include <SDL.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>

#include "kit.h"
#include "sdl/sdl_backend.h"

namespace kit::sdl {

OutputDepthLimits SoundDepthLimits() {
  OutputDepthLimits limits;
  limits.rate = Mixer::kRate;
  limits.min_frames = kFramesPerBuffer;
  limits.step_frames = kFramesPerBuffer;
  limits.max_frames = 8 * kFramesPerBuffer;
  limits.quiet_us = 30'000'000;
  // A buffer asked for up to 5 ms after the server's queue ran out is not yet a gap a listener hears.
  limits.slack_frames = Mixer::kRate * 5 / 1000;
  return limits;
}

// Microseconds of SDL's monotonic counter: the audio thread's "now" and the game thread's plays share it.
std::int64_t AudioNowUs() {
  const Uint64 counter = SDL_GetPerformanceCounter();
  const Uint64 frequency = SDL_GetPerformanceFrequency();
  return std::int64_t(counter / frequency * 1000000 + counter % frequency * 1000000 / frequency);
}

// Real-time round-robin where the system lets this process have it (root, a real-time limit such as an
// audio group's), below PulseAudio's own (5) so the server comes first; else SDL's highest, which is
// nice -20 where allowed and asks rtkit otherwise. (SDL's own real-time request goes only through rtkit,
// which a system without its D-Bus service refuses.)
// Once per thread: a device opened again has a new one.
void AudioThreadScheduling::RaiseOnAudioThread() {
  static thread_local bool raised = false;
  if (raised) return;
  raised = true;
  sched_param param{};
  param.sched_priority = 4;
  if (sched_setscheduler(0, SCHED_RR | SCHED_RESET_ON_FORK, &param) != 0) {
    SDL_SetThreadPriority(SDL_THREAD_PRIORITY_TIME_CRITICAL);
  }
  if (known_.load(std::memory_order_relaxed)) return;  // The log tells the first thread's.
  policy_ = sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
  if (sched_getparam(0, &param) == 0) priority_ = param.sched_priority;
  nice_ = getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)));
  known_.store(true, std::memory_order_release);
}

void AudioThreadScheduling::LogOnce() {
  if (logged_ || !known_.load(std::memory_order_acquire)) return;
  logged_ = true;
  char line[160];
  if (policy_ == SCHED_FIFO || policy_ == SCHED_RR) {
    std::snprintf(line, sizeof line, "audio thread: real-time (%s, priority %d)",
                  policy_ == SCHED_FIFO ? "SCHED_FIFO" : "SCHED_RR", priority_);
  } else {
    std::snprintf(line, sizeof line, "audio thread: no real-time priority allowed, nice %d", nice_);
  }
  Log(line);
}

}  // namespace kit::sdl
