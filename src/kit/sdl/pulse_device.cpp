// Sound through a PulseAudio stream of the game's own (PipeWire's PulseAudio server speaks the same).
// Beside SDL's device it gives what SDL hides: the server tells of each underrun itself, so the count in
// the log is what a listener heard, and the stream goes deeper while it plays (no reopening, which is a
// silence of its own).
//
// libpulse's threaded main loop is the audio thread: the server asks for bytes and the mixer writes them,
// in the loop's callbacks, with the loop's lock held. The game thread takes that lock only to rest,
// resume or close the stream, never for a play. The stream asks the server for a total latency of one
// buffer (23 ms, as SDL's driver does) and the server sizes its sink to it; after an underrun one buffer
// more (up to eight), and one back after each quiet 30 s. At rest the paused mixer's silence plays until
// what the stream held has been heard, then the stream is corked: nothing is mixed and the loop sleeps;
// on resume every voice goes on from where it stopped.
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kit.h"
#include "sdl/sdl_backend.h"
#include "sdl/sound_device.h"

namespace kit::sdl {
namespace {

constexpr std::size_t kFrameBytes = Mixer::kChannels * sizeof(std::int16_t);
constexpr pa_usec_t kConnectTimeoutUs = 3'000'000;  // A server that does not answer in this is none.

class PulseDevice final : public SoundDevice {
 public:
  explicit PulseDevice(Mixer& mixer) : mixer_(mixer) {}
  ~PulseDevice() override { Close(); }

  bool Open();
  void Rest() override;
  bool Resume() override;
  void Tend() override;
  SoundDeviceReport Close() override;

 private:
  static void OnContextState(pa_context* context, void* self);
  static void OnStreamState(pa_stream* stream, void* self);
  static void OnTimeout(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self);
  static void OnWrite(pa_stream* stream, std::size_t bytes, void* self);
  static void OnUnderflow(pa_stream* stream, void* self);

  void Fill(std::size_t bytes);  // Loop locked: `bytes` more from the mixer.
  void Cork();                   // Loop locked: the stream stops where it is.
  bool WaitReady();  // Loop locked: the context and the stream (once made) ready, or false.
  void AskDepth(std::int64_t frames);  // Loop locked: the latency asked of the server.

  Mixer& mixer_;
  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  bool timed_out_ = false;
  // The loop's, under its lock.
  OutputDepth depth_{SoundDepthLimits()};
  std::int64_t asked_frames_ = 0;
  int deepened_ = 0;
  bool corked_ = false;
  std::int64_t cork_at_us_ = -1;  // Resting: when the stream may stop (what it held has played).
  std::int64_t last_write_us_ = -1;  // When bytes were last written.
  std::int64_t longest_wait_us_ = 0;  // The longest time between writes since the last underflow.
  std::atomic<bool> failed_{false};  // The server went away: silent from then on.
  bool failure_logged_ = false;
  AudioThreadScheduling scheduling_;
};

pa_buffer_attr Attributes(std::int64_t frames) {
  pa_buffer_attr attr;
  attr.maxlength = std::uint32_t(-1);
  attr.tlength = std::uint32_t(frames * std::int64_t(kFrameBytes));
  attr.prebuf = std::uint32_t(-1);
  attr.minreq = std::uint32_t(-1);
  attr.fragsize = std::uint32_t(-1);
  return attr;
}

void PulseDevice::OnContextState(pa_context* context, void* self) {
  auto& device = *static_cast<PulseDevice*>(self);
  const pa_context_state_t state = pa_context_get_state(context);
  if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) device.failed_.store(true);
  pa_threaded_mainloop_signal(device.loop_, 0);
}

void PulseDevice::OnStreamState(pa_stream* stream, void* self) {
  auto& device = *static_cast<PulseDevice*>(self);
  const pa_stream_state_t state = pa_stream_get_state(stream);
  if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) device.failed_.store(true);
  pa_threaded_mainloop_signal(device.loop_, 0);
}

void PulseDevice::OnTimeout(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
  auto& device = *static_cast<PulseDevice*>(self);
  device.timed_out_ = true;
  pa_threaded_mainloop_signal(device.loop_, 0);
}

// The server has room for `bytes`: the mixer fills them. On the loop's thread, its lock held.
void PulseDevice::OnWrite(pa_stream*, std::size_t bytes, void* self) {
  auto& device = *static_cast<PulseDevice*>(self);
  device.scheduling_.RaiseOnAudioThread();
  if (device.corked_) return;  // Asked for while resting: written on resume (the server asks once).
  if (device.cork_at_us_ >= 0 && AudioNowUs() >= device.cork_at_us_) {
    device.Cork();
    return;
  }
  device.Fill(bytes);
}

// A corked stream's sink gives back what it had taken of the stream but not yet played, and plays it
// again on resume; a sink that cannot take back what it played (a recording of it, some hardware) would
// play a few milliseconds twice. So the stream rests only once the silence the paused mixer writes has
// reached the sink: what comes twice is silence.
void PulseDevice::Cork() {
  corked_ = true;
  cork_at_us_ = -1;
  if (pa_operation* op = pa_stream_cork(stream_, 1, nullptr, nullptr)) pa_operation_unref(op);
  depth_.Rest(AudioNowUs());
  last_write_us_ = -1;
}

void PulseDevice::Fill(std::size_t bytes) {
  const std::int64_t now = AudioNowUs();
  if (last_write_us_ >= 0) longest_wait_us_ = std::max(longest_wait_us_, now - last_write_us_);
  last_write_us_ = now;
  depth_.PlayingOn(now);
  if (depth_.TargetFrames() < asked_frames_) AskDepth(depth_.TargetFrames());
  // What the server still holds ahead of these bytes, for the plays' waits.
  std::int64_t queued = std::max<std::int64_t>(0, asked_frames_ - std::int64_t(bytes / kFrameBytes));
  while (bytes >= kFrameBytes) {
    void* data = nullptr;
    std::size_t size = bytes;
    if (pa_stream_begin_write(stream_, &data, &size) < 0 || data == nullptr || size < kFrameBytes) break;
    const std::size_t frames = std::min(size, bytes) / kFrameBytes;
    mixer_.Mix(static_cast<std::int16_t*>(data), frames, now, std::size_t(queued));
    if (pa_stream_write(stream_, data, frames * kFrameBytes, nullptr, 0, PA_SEEK_RELATIVE) < 0) break;
    bytes -= frames * kFrameBytes;
    queued += std::int64_t(frames);
  }
}

// The server played silence: what it held ran out before the next bytes came.
void PulseDevice::OnUnderflow(pa_stream*, void* self) {
  auto& device = *static_cast<PulseDevice*>(self);
  if (device.corked_) return;
  const std::int64_t now = AudioNowUs();
  device.depth_.Underran(now);
  // The notice comes when this thread runs again, which may be after the first bytes written since (the
  // whole game stalled): the silence was about the longest wait between writes less what the server held
  // then, about half the latency asked.
  if (device.last_write_us_ >= 0) {
    const std::int64_t wait = std::max(device.longest_wait_us_, now - device.last_write_us_);
    device.depth_.SilentFor(wait - device.asked_frames_ * 1000000 / 2 / Mixer::kRate);
  }
  device.longest_wait_us_ = 0;
  if (device.depth_.TargetFrames() > device.asked_frames_) {
    device.AskDepth(device.depth_.TargetFrames());
    ++device.deepened_;
  }
}

void PulseDevice::AskDepth(std::int64_t frames) {
  asked_frames_ = frames;
  const pa_buffer_attr attr = Attributes(frames);
  if (pa_operation* op = pa_stream_set_buffer_attr(stream_, &attr, nullptr, nullptr)) pa_operation_unref(op);
}

bool PulseDevice::WaitReady() {
  timed_out_ = false;
  pa_time_event* timer =
      pa_context_rttime_new(context_, pa_rtclock_now() + kConnectTimeoutUs, &PulseDevice::OnTimeout, this);
  bool ready = false;
  for (;;) {
    const pa_context_state_t context = pa_context_get_state(context_);
    const pa_stream_state_t stream = stream_ ? pa_stream_get_state(stream_) : PA_STREAM_READY;
    if (!PA_CONTEXT_IS_GOOD(context) || !PA_STREAM_IS_GOOD(stream) || timed_out_) break;
    if (context == PA_CONTEXT_READY && stream == PA_STREAM_READY) {
      ready = true;
      break;
    }
    pa_threaded_mainloop_wait(loop_);
  }
  if (timer) pa_threaded_mainloop_get_api(loop_)->time_free(timer);
  return ready;
}

bool PulseDevice::Open() {
  loop_ = pa_threaded_mainloop_new();
  if (!loop_) return false;
  pa_proplist* props = pa_proplist_new();
  pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "ネタポロン");
  pa_proplist_sets(props, PA_PROP_APPLICATION_ICON_NAME, "netaporon");
  pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "game");
  context_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop_), "ネタポロン", props);
  if (!context_) {
    pa_proplist_free(props);
    return false;
  }
  pa_context_set_state_callback(context_, &PulseDevice::OnContextState, this);
  // No server started for the game: where none runs, SDL's device is the way out.
  if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
      pa_threaded_mainloop_start(loop_) < 0) {
    pa_proplist_free(props);
    return false;
  }
  pa_threaded_mainloop_lock(loop_);
  bool ready = WaitReady();
  if (ready) {
    // The mixer's own format: 16-bit stereo at its rate.
    const pa_sample_spec format{PA_SAMPLE_S16NE, std::uint32_t(Mixer::kRate), std::uint8_t(Mixer::kChannels)};
    stream_ = pa_stream_new_with_proplist(context_, "ネタポロン", &format, nullptr, props);
    if (stream_) {
      pa_stream_set_state_callback(stream_, &PulseDevice::OnStreamState, this);
      pa_stream_set_write_callback(stream_, &PulseDevice::OnWrite, this);
      pa_stream_set_underflow_callback(stream_, &PulseDevice::OnUnderflow, this);
      asked_frames_ = depth_.TargetFrames();
      const pa_buffer_attr attr = Attributes(asked_frames_);
      // The latency asked for is the whole way to the speaker: the server sets its sink's to fit.
      ready = pa_stream_connect_playback(stream_, nullptr, &attr, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr) == 0 &&
              WaitReady();
    } else {
      ready = false;
    }
  }
  pa_threaded_mainloop_unlock(loop_);
  pa_proplist_free(props);
  if (!ready) return false;
  char line[160];
  std::snprintf(line, sizeof line, "audio open: pulseaudio (the game's own stream), %d Hz, %lld ms asked of the server",
                Mixer::kRate, static_cast<long long>(asked_frames_ * 1000 / Mixer::kRate));
  Log(line);
  return true;
}

void PulseDevice::Rest() {
  if (!stream_) return;
  pa_threaded_mainloop_lock(loop_);
  if (!corked_ && cork_at_us_ < 0) {
    cork_at_us_ = AudioNowUs() + (asked_frames_ + kFramesPerBuffer) * 1000000 / Mixer::kRate + 5000;
  }
  pa_threaded_mainloop_unlock(loop_);
}

bool PulseDevice::Resume() {
  if (!stream_) return false;
  if (failed_.load()) {  // Gone while resting: said once, as when it goes while playing.
    Tend();
    return true;
  }
  pa_threaded_mainloop_lock(loop_);
  cork_at_us_ = -1;
  if (corked_) {
    corked_ = false;
    if (pa_operation* op = pa_stream_cork(stream_, 0, nullptr, nullptr)) pa_operation_unref(op);
    const std::size_t room = pa_stream_writable_size(stream_);
    if (room != std::size_t(-1)) Fill(room);
  }
  pa_threaded_mainloop_unlock(loop_);
  return true;
}

void PulseDevice::Tend() {
  scheduling_.LogOnce();
  if (failed_.load(std::memory_order_relaxed) && !failure_logged_) {
    failure_logged_ = true;
    Log("audio device lost (the sound server went away): running silently");
  }
}

SoundDeviceReport PulseDevice::Close() {
  if (loop_) {
    pa_threaded_mainloop_lock(loop_);
    if (stream_) {
      pa_stream_set_write_callback(stream_, nullptr, nullptr);
      pa_stream_disconnect(stream_);
      pa_stream_unref(stream_);
      stream_ = nullptr;
    }
    if (context_) {
      pa_context_disconnect(context_);
      pa_context_unref(context_);
      context_ = nullptr;
    }
    pa_threaded_mainloop_unlock(loop_);
    pa_threaded_mainloop_stop(loop_);  // Ends the loop's thread: no callback after this.
    pa_threaded_mainloop_free(loop_);
    loop_ = nullptr;
  }
  scheduling_.LogOnce();
  return {depth_.Underruns(), depth_.StarvedMs(), deepened_, double(asked_frames_) * 1000.0 / Mixer::kRate};
}

// Whether SDL_AUDIODRIVER leaves the choice to us: unset, or PulseAudio by either of its names.
bool PulseAllowed() {
  const char* driver = std::getenv("SDL_AUDIODRIVER");
  return driver == nullptr || *driver == '\0' || std::strcmp(driver, "pulseaudio") == 0 ||
         std::strcmp(driver, "pulse") == 0;
}

}  // namespace

std::unique_ptr<SoundDevice> OpenPulseDevice(Mixer& mixer) {
  if (!PulseAllowed()) return nullptr;
  auto device = std::make_unique<PulseDevice>(mixer);
  if (!device->Open()) return nullptr;
  return device;
}

}  // namespace kit::sdl
