// What an event-driven shared-mode WASAPI stream tells a program about its own dropouts: the game's way of
// feeding (woken by the stream's event, the queue topped up to a fixed depth) with every wake's padding
// and clock position logged, and, on request, feeding held back for set times so that the stream runs dry
// on purpose. Every frame carries its own number (left: 1 + n % 32000, right: 1 + n / 32000 % 32000, never
// zero), so a recording says exactly which frames were heard on each side of a silence.
//   wasapi_probe_win.exe SECONDS LOG_PATH [DEPTH_FRAMES] [STALL_MS,...]
// The stalls come one every two seconds from the third, in the order given, over and over.
#define COBJMACROS
#include <audioclient.h>
#include <mmdeviceapi.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Wake {
  std::int64_t us;
  std::uint32_t padding;
  std::uint64_t position;  // IAudioClock's, in frames.
  std::uint64_t position_qpc_us;
  std::int64_t handed;
  int stalled;  // Feeding held back at this wake.
};

std::int64_t Micros() {
  static const std::int64_t frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return std::int64_t(f.QuadPart);
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return std::int64_t(now.QuadPart / frequency * 1000000 + now.QuadPart % frequency * 1000000 / frequency);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const int seconds = std::atoi(argv[1]);
  const char* log_path = argv[2];
  const std::int64_t depth = argc > 3 ? std::atoi(argv[3]) : 1100;
  std::vector<int> stalls;
  if (argc > 4)
    for (const char* p = argv[4]; *p != '\0';) {
      stalls.push_back(std::atoi(p));
      const char* comma = std::strchr(p, ',');
      if (comma == nullptr) break;
      p = comma + 1;
    }
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  IMMDeviceEnumerator* enumerator = nullptr;
  IMMDevice* device = nullptr;
  IAudioClient* client = nullptr;
  IAudioRenderClient* render = nullptr;
  IAudioClock* clock = nullptr;
  if (FAILED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                              reinterpret_cast<void**>(&enumerator))) ||
      FAILED(enumerator->GetDefaultAudioEndpoint(eRender, eConsole, &device)) ||
      FAILED(device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&client))))
    return 3;
  WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 44100, 44100 * 4, 4, 16, 0};
  if (FAILED(client->Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_EVENTCALLBACK, 1'000'000, 0, &format,
                                nullptr)))
    return 4;
  HANDLE period = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  UINT32 buffer_frames = 0;
  REFERENCE_TIME default_period = 0, minimum_period = 0, latency = 0;
  client->SetEventHandle(period);
  client->GetBufferSize(&buffer_frames);
  client->GetDevicePeriod(&default_period, &minimum_period);
  client->GetStreamLatency(&latency);
  client->GetService(__uuidof(IAudioRenderClient), reinterpret_cast<void**>(&render));
  client->GetService(__uuidof(IAudioClock), reinterpret_cast<void**>(&clock));
  UINT64 frequency = 0;
  if (clock != nullptr) clock->GetFrequency(&frequency);
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);

  std::vector<Wake> wakes;
  wakes.reserve(std::size_t(seconds) * 400 + 100);
  std::int64_t handed = 0;
  std::size_t next_stall = 0;
  const std::int64_t start = Micros();
  std::int64_t stall_from = start + 3'000'000, stall_until = 0;
  std::vector<std::pair<std::int64_t, std::int64_t>> stalled;  // When feeding was held back: from, until.
  auto fill = [&](bool log) {
    UINT32 padding = 0;
    client->GetCurrentPadding(&padding);
    const std::int64_t now = Micros();
    UINT64 position = 0, qpc = 0;
    if (clock != nullptr) clock->GetPosition(&position, &qpc);
    if (!stalls.empty() && stall_until == 0 && now >= stall_from) {
      stall_until = now + std::int64_t(stalls[next_stall % stalls.size()]) * 1000;
      stalled.push_back({now, stall_until});
      ++next_stall;
    }
    const bool holding = stall_until != 0 && now < stall_until;
    if (stall_until != 0 && now >= stall_until) {
      stall_until = 0;
      stall_from += 2'000'000;
    }
    if (log)
      wakes.push_back({now, padding, frequency ? position * 44100 / frequency : 0, qpc / 10, handed, holding ? 1 : 0});
    if (holding) return;
    const std::int64_t wanted = depth - std::int64_t(padding);
    if (wanted <= 0) return;
    BYTE* data = nullptr;
    if (FAILED(render->GetBuffer(UINT32(wanted), &data))) return;
    auto* out = reinterpret_cast<std::int16_t*>(data);
    for (std::int64_t i = 0; i < wanted; ++i, ++handed) {
      out[2 * i] = std::int16_t(1 + handed % 32000);
      out[2 * i + 1] = std::int16_t(1 + handed / 32000 % 32000);
    }
    render->ReleaseBuffer(UINT32(wanted), 0);
  };
  fill(true);
  client->Start();
  while (Micros() - start < std::int64_t(seconds) * 1'000'000) {
    WaitForSingleObject(period, 1000);
    fill(true);
  }
  client->Stop();
  FILE* out = std::fopen(log_path, "w");
  if (out == nullptr) return 5;
  std::fprintf(out, "# buffer %u frames, period %lld (min %lld) x100ns, latency %lld x100ns, clock %llu Hz\n",
               buffer_frames, static_cast<long long>(default_period), static_cast<long long>(minimum_period),
               static_cast<long long>(latency), static_cast<unsigned long long>(frequency));
  for (const auto& s : stalled)
    std::fprintf(out, "stall %lld %lld\n", static_cast<long long>(s.first), static_cast<long long>(s.second));
  for (const Wake& w : wakes)
    std::fprintf(out, "wake %lld %u %llu %llu %lld %d\n", static_cast<long long>(w.us), w.padding,
                 static_cast<unsigned long long>(w.position), static_cast<unsigned long long>(w.position_qpc_us),
                 static_cast<long long>(w.handed), w.stalled);
  std::fclose(out);
  render->Release();
  if (clock != nullptr) clock->Release();
  client->Release();
  device->Release();
  enumerator->Release();
  CoUninitialize();
  return 0;
}
