// Long play: many visits in one process through the real entry point, headless, on the shipped assets.
// Each visit: a click starts it, the cursor sweeps the lanes clicking, the bill comes, a click goes back
// to the title. Checked on the way: every visit starts on empty lanes (its first frame is the very frame
// of a fresh game's first visit), every bill comes with its jingle, and nothing piles up (heap blocks
// and peak memory). Prints
//   soak: visits=N leaks=L rss_kb_first=A rss_kb_last=B
// and exits non-zero if any check failed. Usage: soak_test [visits, default 100]
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "backend_support.h"
#include "game_main.h"
#include "game_state.h"
#include "headless/headless.h"
#include "kit.h"
#include "visit.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define SOAK_UNDER_ASAN 1
#else
#define SOAK_UNDER_ASAN 0
#endif

// ---- Every C++ heap block is counted, so a visit that leaves objects behind shows as growth.
namespace {
std::atomic<long> live_blocks{0};
void* CountedAlloc(std::size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (p) ++live_blocks;
  return p;
}
void CountedFree(void* p) {
  if (p) --live_blocks, std::free(p);
}
}  // namespace

void* operator new(std::size_t size) {
  if (void* p = CountedAlloc(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return CountedAlloc(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return CountedAlloc(size); }
void operator delete(void* p) noexcept { CountedFree(p); }
void operator delete[](void* p) noexcept { CountedFree(p); }
void operator delete(void* p, std::size_t) noexcept { CountedFree(p); }
void operator delete[](void* p, std::size_t) noexcept { CountedFree(p); }

namespace {

namespace fs = std::filesystem;

// One visit's script, by frame within the visit.
constexpr int kVisitFrames = 3920;
constexpr int kStartClick = 1;
constexpr int kFirstPlaying = 2;
constexpr int kLastClosing = 3901;  // VisitClock -300: the closing sign's last frame.
constexpr int kFirstBill = 3903;
constexpr int kBackToTitle = 3910;
constexpr int kJingle = 3;  // Sound handles in load order: music, take, jingle.

headless::MouseSample Player(int frame) {
  const int at = frame % kVisitFrames;
  if (at == kStartClick) return {kit::kLeftButton, 320, 240};
  if (at == kBackToTitle) return {kit::kLeftButton, 10, 400};
  if (at < 4 || at > 3890 || at % 2 != 0) return {};
  // Each visit sweeps a little differently, so the lanes hold different plates from visit to visit.
  const int visit = frame / kVisitFrames;
  return {kit::kLeftButton, (at * 37 + visit * 101) % 640, 40 + 120 * ((at / 2 + visit) % 4)};
}

long PeakRssKb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// The last closing frame of a visit whose plates have all left the lanes: lanes, closing sign, nothing else.
std::uint64_t EmptyClosingFrame() {
  game::GameState game;
  game.state = game::Screen::Playing;
  game.VisitClock = -299;  // Counted down to -300 by this frame, the closing sign's last.
  game.music_started = true;
  game.assets.lane_image = kit::LoadImage("img/lane.png");
  game.assets.closing_sign_image = kit::LoadImage("img/close.bmp");
  kit::ClearDrawTarget();
  game::RunOneFrame(game, {});
  const std::uint64_t hash = headless::HashCanvas(kit::CanvasPixels());
  kit::ReleaseImages();
  return hash;
}

int CountBills(const headless::Record& record) {
  int bills = 0;
  for (const auto& e : record.sounds)
    bills += e.op == headless::SoundEvent::Op::Play && e.handle == kJingle && e.frame % kVisitFrames == kFirstBill;
  return bills;
}

}  // namespace

int main(int argc, char** argv) {
  const int visits = argc > 1 ? std::atoi(argv[1]) : 100;
  if (visits < 2) return std::fprintf(stderr, "soak: at least 2 visits\n"), 2;

  char pattern[] = "/tmp/netaporon-soak-XXXXXX";
  const fs::path folder = mkdtemp(pattern);
  fs::copy(fs::path(SOURCE_DIR) / "assets", folder, fs::copy_options::recursive);
  fs::current_path(folder);

  const std::uint64_t empty_closing = EmptyClosingFrame();
  int failures = 0;
  int visits_ending_with_plates = 0;
  std::uint64_t first_playing = 0;
  long rss_first = 0, rss_last = 0;
  long blocks_second = 0, blocks_last = 0;
  int bills = 0;

  headless::Script script;
  script.frames = visits * kVisitFrames + 1;  // Back on the title after the last bill.
  script.mouse = Player;
  script.on_present = [&](int frame, const std::uint32_t* pixels) {
    const int visit = frame / kVisitFrames, at = frame % kVisitFrames;
    if (at == 0 && visit > 0) {
      bills += CountBills(headless::GetRecord());
      // Over a hundred visits the record alone would grow by megabytes and hide the game's own memory:
      // each visit's part is checked, then dropped (its capacity stays, so it stops growing).
      headless::DropRecordedEvents();
    }
    if (at == kFirstPlaying) {
      const std::uint64_t hash = headless::HashCanvas(pixels);
      if (visit == 0) first_playing = hash;
      if (hash != first_playing) {
        std::fprintf(stderr, "soak: visit %d did not start on empty lanes\n", visit + 1);
        ++failures;
      }
      if (visit == 1) blocks_second = live_blocks;
      if (visit == visits - 1) blocks_last = live_blocks;
    }
    if (at == kLastClosing && headless::HashCanvas(pixels) != empty_closing) ++visits_ending_with_plates;
    if (at == kVisitFrames - 1 && visit == 0) rss_first = PeakRssKb();
  };
  headless::Reset(script);
  if (RunGame() != 0) std::fprintf(stderr, "soak: the game did not end normally\n"), ++failures;
  rss_last = PeakRssKb();

  const headless::Record& record = headless::GetRecord();
  if (record.frames_presented != script.frames) {
    std::fprintf(stderr, "soak: %d of %d frames presented\n", record.frames_presented, script.frames);
    ++failures;
  }
  bills += CountBills(record);
  if (bills != visits) std::fprintf(stderr, "soak: %d bills for %d visits\n", bills, visits), ++failures;
  // Plates still riding when the bill comes are what a new visit must clear; without any, the check above
  // would prove nothing.
  if (visits_ending_with_plates == 0) std::fprintf(stderr, "soak: no visit ended with plates on the lanes\n"), ++failures;

  long leaks = blocks_last > blocks_second ? blocks_last - blocks_second : 0;
#if SOAK_UNDER_ASAN
  leaks += __lsan_do_recoverable_leak_check();  // Also blocks the count cannot see (C allocations).
#else
  // Peak memory stays where the first visit left it (allowing the allocator a little slack).
  if (rss_last > rss_first + 1024) std::fprintf(stderr, "soak: peak RSS grew\n"), ++failures;
#endif
  if (leaks != 0) ++failures;

  std::error_code ignored;
  fs::current_path("/", ignored);
  fs::remove_all(folder, ignored);
  std::printf("soak: visits=%d leaks=%ld rss_kb_first=%ld rss_kb_last=%ld\n", visits, leaks, rss_first, rss_last);
  std::fprintf(stderr, "soak: %d of %d visits ended with plates on the lanes\n", visits_ending_with_plates, visits);
  return failures == 0 ? 0 : 1;
}
