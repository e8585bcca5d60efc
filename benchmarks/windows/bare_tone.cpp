// The floor for the Windows game's music under load: the least a program does to keep a steady tone
// going through waveOut at the game's queue depth (buffers of 5 ms, a fixed number kept queued, refilled
// from a time-critical thread woken by the device's buffer-done event). Whatever breaks here breaks in
// the system's own path, not in the game.
//   bare_tone_win.exe SECONDS [BUFFERS_QUEUED]
#include <windows.h>
#include <mmsystem.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr int kRate = 44100;
constexpr int kFrames = 220;  // 5 ms.
constexpr int kMost = 24;

std::int16_t samples[kMost][kFrames * 2];
WAVEHDR headers[kMost];
long long frame = 0;

void Fill(std::int16_t* out) {
  for (int i = 0; i < kFrames; ++i, ++frame) {
    const auto v = std::int16_t(16000 * std::sin(2 * 3.14159265358979 * 440.0 * double(frame) / kRate));
    out[2 * i] = out[2 * i + 1] = v;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
  int queued_wanted = argc > 2 ? std::atoi(argv[2]) : 5;
  if (queued_wanted < 1 || queued_wanted > kMost - 2) queued_wanted = 5;
  if (waveOutGetNumDevs() == 0) return 2;
  WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, kRate, kRate * 4, 4, 16, 0};
  HANDLE done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HWAVEOUT device;
  if (waveOutOpen(&device, WAVE_MAPPER, &format, DWORD_PTR(done), 0, CALLBACK_EVENT) != MMSYSERR_NOERROR) return 2;
  for (WAVEHDR& header : headers) {
    header.lpData = reinterpret_cast<LPSTR>(samples[&header - headers]);
    header.dwBufferLength = sizeof samples[0];
    waveOutPrepareHeader(device, &header, sizeof header);
    header.dwFlags |= WHDR_DONE;
  }
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
  const DWORD end = GetTickCount() + DWORD(seconds) * 1000;
  while (GetTickCount() < end) {
    int queued = 0;
    for (const WAVEHDR& header : headers) queued += (header.dwFlags & WHDR_DONE) ? 0 : 1;
    for (WAVEHDR& header : headers) {
      if (queued >= queued_wanted) break;
      if (!(header.dwFlags & WHDR_DONE)) continue;
      Fill(reinterpret_cast<std::int16_t*>(header.lpData));
      header.dwFlags &= ~DWORD(WHDR_DONE);
      waveOutWrite(device, &header, sizeof header);
      ++queued;
    }
    WaitForSingleObject(done, 1000);
  }
  waveOutReset(device);
  for (WAVEHDR& header : headers) waveOutUnprepareHeader(device, &header, sizeof header);
  waveOutClose(device);
  return 0;
}
