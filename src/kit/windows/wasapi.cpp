// Event-driven shared-mode WASAPI: the system's audio engine wakes the feeder once a period (its event),
// the feeder reads how much the stream still holds unplayed (its padding), tells the shared depth what
// was played, and writes the mixer's output until the depth wanted is queued. No timer: the engine's
// event is the only wake-up besides the game thread's rest and go-on.
//
// Every COM call happens on the feeder thread (a multithreaded apartment of its own); the game thread
// only sets flags and signals, so it never waits for the feeder and the feeder never for it.
#define COBJMACROS
#include <audioclient.h>
#include <mmdeviceapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <vector>

#include "windows/sound_output.h"
#include "windows/win_backend.h"

namespace kit::win {
namespace {

constexpr REFERENCE_TIME kStreamBuffer = 1'000'000;  // 100 ms in 100 ns units: room for the deepest queue.
// The last frames written, kept so that what the stream still held unplayed when the game went to rest
// can be written again when it goes on: more than the stream's buffer ever holds.
constexpr std::size_t kKeptFrames = 8192;

struct Wasapi {
  Mixer* mixer = nullptr;
  HANDLE thread = nullptr;
  HANDLE opened = nullptr;        // Signalled once the feeder knows whether the stream opened.
  HANDLE period = nullptr;        // Signalled by the audio engine once a period.
  HANDLE command = nullptr;       // Signalled by the game thread: rest, go on, stop.
  volatile LONG stopping = 0;
  volatile LONG resting = 0;
  bool open = false;  // Set by the feeder before `opened`.
  char why[160] = {};
  // Feeder thread only (read by the game thread once the feeder has ended).
  IMMDeviceEnumerator* enumerator = nullptr;
  IMMDevice* device = nullptr;
  IAudioClient* client = nullptr;
  IAudioRenderClient* render = nullptr;
  UINT32 buffer_frames = 0;
  std::int64_t handed = 0;
  bool lost = false;  // The stream failed (the device went away): the feeder stops feeding.
  std::int16_t kept[kKeptFrames * Mixer::kChannels] = {};
  std::size_t kept_end = 0;  // Where the next frame written is kept (a ring).
  std::vector<std::int16_t> carried;  // Unplayed at the rest, written first when the game goes on.
  OutputDepth depth{kOutputDepth};
};

Wasapi* wasapi = nullptr;

bool Failed(Wasapi& w, const char* what, HRESULT result) {
  snprintf(w.why, sizeof w.why, "%s failed (0x%08lx)", what, static_cast<unsigned long>(result));
  return false;
}

bool Open(Wasapi& w) {
  HRESULT result = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                                    __uuidof(IMMDeviceEnumerator), reinterpret_cast<void**>(&w.enumerator));
  if (FAILED(result)) return Failed(w, "the device enumerator", result);
  // With no output device this fails (0x80070490, element not found); checked before anything else.
  result = w.enumerator->GetDefaultAudioEndpoint(eRender, eConsole, &w.device);
  if (FAILED(result)) return Failed(w, "the default output endpoint", result);
  result = w.device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&w.client));
  if (FAILED(result)) return Failed(w, "activating the endpoint", result);
  WAVEFORMATEX format = MixerFormat();
  // The engine converts the mixer's format to its own where they differ.
  result = w.client->Initialize(AUDCLNT_SHAREMODE_SHARED,
                                AUDCLNT_STREAMFLAGS_EVENTCALLBACK | AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM |
                                    AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY,
                                kStreamBuffer, 0, &format, nullptr);
  if (FAILED(result))
    result = w.client->Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_EVENTCALLBACK, kStreamBuffer, 0,
                                  &format, nullptr);
  if (FAILED(result)) return Failed(w, "a shared stream at 44.1 kHz 16-bit", result);
  result = w.client->SetEventHandle(w.period);
  if (FAILED(result)) return Failed(w, "the stream's event", result);
  result = w.client->GetBufferSize(&w.buffer_frames);
  if (FAILED(result)) return Failed(w, "the stream's buffer size", result);
  result = w.client->GetService(__uuidof(IAudioRenderClient), reinterpret_cast<void**>(&w.render));
  if (FAILED(result)) return Failed(w, "the render client", result);
  return true;
}

void Keep(Wasapi& w, const std::int16_t* frames, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i, w.kept_end = (w.kept_end + 1) % kKeptFrames)
    std::copy_n(frames + i * Mixer::kChannels, Mixer::kChannels, w.kept + w.kept_end * Mixer::kChannels);
}

void Release(Wasapi& w) {
  if (w.client != nullptr) w.client->Stop();
  if (w.render != nullptr) w.render->Release();
  if (w.client != nullptr) w.client->Release();
  if (w.device != nullptr) w.device->Release();
  if (w.enumerator != nullptr) w.enumerator->Release();
  w.render = nullptr;
  w.client = nullptr;
  w.device = nullptr;
  w.enumerator = nullptr;
}

// Tells the depth what was played and writes until the depth wanted is queued.
void Fill(Wasapi& w) {
  UINT32 padding = 0;
  if (FAILED(w.client->GetCurrentPadding(&padding))) {
    w.lost = true;
    return;
  }
  const std::int64_t now = MonotonicMicros();
  w.depth.Played(w.handed - std::int64_t(padding), now);
  const std::int64_t wanted =
      std::min<std::int64_t>(w.depth.FramesWanted(), std::int64_t(w.buffer_frames) - std::int64_t(padding));
  if (wanted <= 0) return;
  BYTE* data = nullptr;
  if (FAILED(w.render->GetBuffer(UINT32(wanted), &data))) {
    w.lost = true;
    return;
  }
  w.mixer->Mix(reinterpret_cast<std::int16_t*>(data), std::size_t(wanted), now, padding);
  Keep(w, reinterpret_cast<std::int16_t*>(data), std::size_t(wanted));
  w.render->ReleaseBuffer(UINT32(wanted), 0);
  w.handed += wanted;
  w.depth.Handed(wanted);
}

// The stream is let go while the game rests (a stopped stream still ticks under some systems), keeping
// what it held unplayed.
void Rest(Wasapi& w) {
  w.client->Stop();
  UINT32 padding = 0;
  if (FAILED(w.client->GetCurrentPadding(&padding))) padding = 0;
  padding = std::min<UINT32>(padding, UINT32(kKeptFrames));
  w.carried.resize(std::size_t(padding) * Mixer::kChannels);
  for (std::size_t i = 0; i < padding; ++i) {
    const std::size_t at = (w.kept_end + kKeptFrames - padding + i) % kKeptFrames;
    std::copy_n(w.kept + at * Mixer::kChannels, Mixer::kChannels, w.carried.data() + i * Mixer::kChannels);
  }
  w.handed -= padding;  // Handed again when the game goes on.
  w.depth.Rest(MonotonicMicros());
  Release(w);
}

// A new stream, what was carried written first; false (the feeder then stops feeding) when it cannot.
bool GoOn(Wasapi& w) {
  if (!Open(w)) {
    Release(w);
    w.lost = true;
    return false;
  }
  const std::size_t frames = std::min<std::size_t>(w.carried.size() / Mixer::kChannels, w.buffer_frames);
  BYTE* data = nullptr;
  if (frames > 0 && SUCCEEDED(w.render->GetBuffer(UINT32(frames), &data))) {
    std::copy_n(w.carried.data(), frames * Mixer::kChannels, reinterpret_cast<std::int16_t*>(data));
    Keep(w, w.carried.data(), frames);
    w.render->ReleaseBuffer(UINT32(frames), 0);
    w.handed += std::int64_t(frames);
    w.depth.Handed(std::int64_t(frames));
  }
  w.carried.clear();
  Fill(w);
  return SUCCEEDED(w.client->Start());
}

DWORD WINAPI Feed(void* parameter) {
  Wasapi& w = *static_cast<Wasapi*>(parameter);
  const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  w.open = com && Open(w);
  if (!com) snprintf(w.why, sizeof w.why, "COM could not start");
  if (w.open) {
    Fill(w);  // Queued before the stream starts, so it starts with the depth wanted.
    if (FAILED(w.client->Start())) w.open = Failed(w, "starting the stream", E_FAIL);
  }
  SetEvent(w.opened);
  bool running = w.open;
  HANDLE wakes[2] = {w.period, w.command};
  while (w.open && !InterlockedCompareExchange(&w.stopping, 0, 0)) {
    const bool rest = InterlockedCompareExchange(&w.resting, 0, 0) != 0;
    if (rest && running) {
      Rest(w);
      running = false;
    } else if (!rest && !running && !w.lost) {
      running = GoOn(w);
    }
    if (running && !w.lost) Fill(w);
    WaitForMultipleObjects(2, wakes, FALSE, INFINITE);
  }
  Release(w);
  if (com) CoUninitialize();
  return 0;
}

void Free(Wasapi* w) {
  if (w->thread != nullptr) CloseHandle(w->thread);
  for (HANDLE handle : {w->opened, w->period, w->command})
    if (handle != nullptr) CloseHandle(handle);
  delete w;
}

}  // namespace

bool OpenWasapi(Mixer& mixer, std::string* why) {
  auto* w = new Wasapi;
  w->mixer = &mixer;
  w->opened = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  w->period = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  w->command = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (w->opened == nullptr || w->period == nullptr || w->command == nullptr ||
      (w->thread = CreateThread(nullptr, 0, Feed, w, CREATE_SUSPENDED, nullptr)) == nullptr) {
    *why = "its thread could not start";
    Free(w);
    return false;
  }
  const std::string priority = RaiseFeeder(w->thread);
  ResumeThread(w->thread);
  WaitForSingleObject(w->opened, INFINITE);
  if (!w->open) {
    WaitForSingleObject(w->thread, INFINITE);
    *why = w->why;
    Free(w);
    return false;
  }
  Log(priority.c_str());
  wasapi = w;
  return true;
}

void RestWasapi() {
  if (wasapi == nullptr) return;
  InterlockedExchange(&wasapi->resting, 1);
  SetEvent(wasapi->command);
}

void GoOnWasapi() {
  if (wasapi == nullptr) return;
  InterlockedExchange(&wasapi->resting, 0);
  SetEvent(wasapi->command);
}

OutputFigures CloseWasapi() {
  OutputFigures figures;
  if (wasapi == nullptr) return figures;
  InterlockedExchange(&wasapi->stopping, 1);
  SetEvent(wasapi->command);
  WaitForSingleObject(wasapi->thread, INFINITE);
  figures.underruns = wasapi->depth.Underruns();
  figures.silence_ms = wasapi->depth.StarvedMs();
  figures.queued_ms = 1000.0 * double(wasapi->depth.TargetFrames()) / Mixer::kRate;
  Free(wasapi);
  wasapi = nullptr;
  return figures;
}

}  // namespace kit::win
