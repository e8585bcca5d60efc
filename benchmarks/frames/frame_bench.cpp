// Per-frame cost of the game's screens on the shared canvas, against the memory floor (one frame-sized
// memcpy) and against SDL2's own software renderer drawing the same busiest scene from the same images;
// and the cost of presenting a frame on common fullscreens (the shared scaler: whole squares, or the sharp
// enlargement reduced smoothly).
// Prints "name: value unit" lines and the ratios after Google Benchmark's own table.
#include <SDL.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "backend_support.h"
#include "fixture.h"
#include "game_state.h"
#include "kit.h"
#include "presentation.h"
#include "visit.h"

namespace {

// What one lane object was at a moment, enough to rebuild it.
struct ObjectShot {
  bool burst;
  double x;
  double speed;
  int count;
};
using Scene = std::array<std::vector<ObjectShot>, game::kLaneCount>;

game::GameState* the_game = nullptr;  // Loaded once in main, in the assets' folder.
Scene busiest;
int busiest_clock = 0;

Scene Capture(const game::Lanes& lanes) {
  Scene scene;
  for (int i = 0; i < game::kLaneCount; ++i)
    for (const auto& object : lanes[i].objects) {
      if (auto* s = dynamic_cast<game::Salmon*>(object.get())) scene[i].push_back({false, s->x, s->speed, 0});
      if (auto* e = dynamic_cast<game::Explosion*>(object.get())) scene[i].push_back({true, e->x, 0.0, e->count});
    }
  return scene;
}

void Restore(game::GameState& game, const Scene& scene) {
  for (int i = 0; i < game::kLaneCount; ++i) {
    auto& objects = game.lanes[i].objects;
    objects.clear();
    for (const auto& shot : scene[i]) {
      if (shot.burst) {
        auto burst = std::make_unique<game::Explosion>(shot.x, game.assets.effect_frames);
        burst->count = shot.count;
        objects.push_back(std::move(burst));
      } else {
        auto plate = std::make_unique<game::Salmon>(shot.speed, game.assets.salmon_image);
        plate->x = shot.x;
        objects.push_back(std::move(plate));
      }
    }
  }
}

// Plays the scripted visit and keeps the frame with the most objects on the lanes.
void FindBusiestFrame(game::GameState& game) {
  game.state = game::Screen::Title;
  game.mouse = {};
  std::size_t most = 0;
  for (int frame = 0; frame < 3904; ++frame) {
    const auto sample = fixture::ScriptedPlayer(frame);
    game.mouse.buttons = sample.buttons;
    game.mouse.x = sample.x;
    game.mouse.y = sample.y;
    const Scene before = Capture(game.lanes);
    const int clock_before = game.VisitClock;
    kit::ClearDrawTarget();
    game::RunOneFrame(game, game::ClickEdges(game.mouse));
    game.mouse.previous_buttons = game.mouse.buttons;
    std::size_t objects = 0;
    for (const auto& lane : before) objects += lane.size();
    if (game.state == game::Screen::Playing && clock_before - 1 >= 0 && objects > most) {
      most = objects;
      busiest = before;
      busiest_clock = clock_before;
    }
  }
}

void RunFrame(benchmark::State& state, game::Screen screen, const Scene& scene, int clock) {
  game::GameState& game = *the_game;
  for (auto _ : state) {
    state.PauseTiming();
    Restore(game, scene);
    game.state = screen;
    game.VisitClock = clock;
    game.music_started = game.jingle_played = true;
    state.ResumeTiming();
    kit::ClearDrawTarget();
    game::RunOneFrame(game, {});
    benchmark::DoNotOptimize(kit::CanvasPixels()[0]);
  }
}

void BM_title(benchmark::State& state) { RunFrame(state, game::Screen::Title, {}, 0); }
void BM_playing_busiest(benchmark::State& state) {
  // A clock that is no wave frame, so every iteration draws the same scene.
  RunFrame(state, game::Screen::Playing, busiest, busiest_clock % 30 == 1 ? busiest_clock + 1 : busiest_clock);
}
void BM_playing_worst(benchmark::State& state) {
  Scene worst;  // 40 plates and 10 bursts on each lane, spread across the screen.
  for (auto& lane : worst) {
    for (int k = 0; k < 40; ++k) lane.push_back({false, -40.0 + 17.0 * k, 1.0, 0});
    for (int k = 0; k < 10; ++k) lane.push_back({true, 20.0 + 60.0 * k, 0.0, 4 * k});
  }
  RunFrame(state, game::Screen::Playing, worst, 1001);
}
void BM_checkout(benchmark::State& state) { RunFrame(state, game::Screen::Checkout, {}, 0); }

void BM_memcpy_frame(benchmark::State& state) {
  std::vector<std::uint32_t> from(640 * 480, 0x12345678u), to(640 * 480);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), to.size() * 4);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
}

// SDL2's software renderer drawing the busiest scene as the game draws it: four lanes, each object at
// its four steps of the frame, and the dimmed clock strip (text left out: SDL has no font).
void BM_sdl_soft_playing_busiest(benchmark::State& state) {
  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 640, 480, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(target);
  auto texture = [&](const char* path, bool key_black, SDL_BlendMode mode = SDL_BLENDMODE_BLEND) {
    SDL_Surface* s = IMG_Load(path);
    if (!s) return static_cast<SDL_Texture*>(nullptr);
    if (key_black) SDL_SetColorKey(s, SDL_TRUE, SDL_MapRGB(s->format, 0, 0, 0));
    SDL_Texture* t = SDL_CreateTextureFromSurface(renderer, s);
    SDL_SetTextureBlendMode(t, mode);
    SDL_FreeSurface(s);
    return t;
  };
  SDL_Texture* lane = texture("img/lane.png", false, SDL_BLENDMODE_NONE);  // Opaque: its fastest path.
  SDL_Texture* salmon = texture("img/salmon.png", false);
  SDL_Texture* effect = texture("img/Effect.bmp", true);
  for (auto _ : state) {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    for (int i = 0; i < 4; ++i) {
      SDL_Rect to{0, 120 * i, 640, 120};
      SDL_RenderCopy(renderer, lane, nullptr, &to);
    }
    for (int i = 0; i < 4; ++i)
      for (const auto& shot : busiest[i])
        for (int step = 1; step <= 4; ++step) {
          if (shot.burst) {
            const int frame = (shot.count + step) / 4;
            if (frame >= 16) break;
            SDL_Rect from{(frame % 8) * 64, (frame / 8) * 48, 64, 48};
            SDL_Rect to{static_cast<int>(shot.x), 120 * i + 16, 64, 48};
            SDL_RenderCopy(renderer, effect, &from, &to);
          } else {
            SDL_Rect to{static_cast<int>(shot.x - step * shot.speed), 120 * i + 16, 64, 48};
            SDL_RenderCopy(renderer, salmon, nullptr, &to);
          }
        }
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 128);
    SDL_Rect strip{0, 0, 640, 16};
    SDL_RenderFillRect(renderer, &strip);
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
    SDL_RenderFlush(renderer);
    benchmark::DoNotOptimize(target->pixels);
  }
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(target);
}

// A frame presented on a screen of room_w x room_h, into a buffer of the screen's size.
void Present(benchmark::State& state, int room_w, int room_h) {
  // The busiest scene on the canvas: the scaler's cost hardly depends on it, but its pixels are a frame's.
  Restore(*the_game, busiest);
  the_game->state = game::Screen::Playing;
  kit::ClearDrawTarget();
  game::RunOneFrame(*the_game, {});
  const kit::Presentation p = kit::PresentationFor(room_w, room_h);
  std::vector<std::uint32_t> screen(std::size_t(room_w) * std::size_t(room_h));
  kit::SharpScaler scaler;
  for (auto _ : state) {
    scaler.Draw(p, kit::CanvasPixels(), screen.data() + std::size_t(p.y) * room_w + p.x, room_w);
    benchmark::DoNotOptimize(screen.data());
  }
}
void BM_present_1366x768(benchmark::State& state) { Present(state, 1366, 768); }    // Reduced from 2x.
void BM_present_1280x800(benchmark::State& state) { Present(state, 1280, 800); }    // Reduced from 2x.
void BM_present_1920x1080(benchmark::State& state) { Present(state, 1920, 1080); }  // Whole 2x.
void BM_present_3840x2160(benchmark::State& state) { Present(state, 3840, 2160); }  // Whole 4x.

// Keeps each benchmark's median CPU time per iteration over the repetitions (a run's own time when it was
// not repeated) for the summary lines. Every benchmark here is one thread, so its CPU time is the frame's
// cost; wall time would add whatever time a shared machine gave to other work.
class Collector : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      const double us = run.GetAdjustedCPUTime() * 1e6 / benchmark::GetTimeUnitMultiplier(run.time_unit);
      const std::string& name = run.run_name.function_name;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        micros[name] = us;
        from_median.insert(name);
      } else if (run.run_type == Run::RT_Iteration && !from_median.count(name)) {
        micros[name] = us;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::set<std::string> from_median;
  std::map<std::string, double> micros;
};

}  // namespace

BENCHMARK(BM_title)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_playing_busiest)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_playing_worst)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_checkout)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_memcpy_frame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_sdl_soft_playing_busiest)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_present_1366x768)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_present_1280x800)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_present_1920x1080)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_present_3840x2160)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  const std::string assets = argc > 1 && argv[argc - 1][0] != '-' ? argv[--argc] : SOURCE_DIR "/assets";
  if (chdir(assets.c_str()) != 0) {
    std::perror(assets.c_str());
    return 1;
  }
  headless::Reset({});
  auto game = std::make_unique<game::GameState>();
  game->assets.salmon_image = kit::LoadImage("img/salmon.png");
  game->assets.lane_image = kit::LoadImage("img/lane.png");
  game->assets.logo_image = kit::LoadImage("img/Logo.bmp");
  game->assets.closing_sign_image = kit::LoadImage("img/close.bmp");
  kit::LoadImageSheet("img/Effect.bmp", 16, 8, 2, 64, 48, game->assets.effect_frames.data());
  kit::SeedRandom(20261213);
  the_game = game.get();
  FindBusiestFrame(*game);
  std::size_t objects = 0;
  for (const auto& lane : busiest) objects += lane.size();

  // Medians of five repetitions unless the command line says otherwise, the repetitions of all benchmarks
  // interleaved in random order so a change in the machine's load falls on all of them alike.
  std::vector<char*> args(argv, argv + argc);
  std::string repetitions = "--benchmark_repetitions=5", aggregates = "--benchmark_report_aggregates_only=true",
              interleave = "--benchmark_enable_random_interleaving=true";
  if (std::none_of(args.begin(), args.end(),
                   [](const char* a) { return std::strncmp(a, "--benchmark_repetitions", 23) == 0; })) {
    args.push_back(repetitions.data());
    args.push_back(aggregates.data());
    args.push_back(interleave.data());
  }
  argc = static_cast<int>(args.size());
  args.push_back(nullptr);
  argv = args.data();
  benchmark::Initialize(&argc, argv);
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  auto& t = collector.micros;
  std::printf("busiest_playing_objects: %zu objects\n", objects);
  for (const char* name : {"BM_title", "BM_playing_busiest", "BM_playing_worst", "BM_checkout", "BM_memcpy_frame",
                           "BM_sdl_soft_playing_busiest"})
    std::printf("%s: %.1f us\n", name + 3, t[name]);
  for (const char* name : {"BM_present_1366x768", "BM_present_1280x800", "BM_present_1920x1080", "BM_present_3840x2160"})
    std::printf("%s: %.2f ms\n", name + 3, t[name] / 1000);
  std::printf("title_vs_memcpy: %.2f\n", t["BM_title"] / t["BM_memcpy_frame"]);
  std::printf("playing_vs_memcpy: %.2f\n", t["BM_playing_busiest"] / t["BM_memcpy_frame"]);
  std::printf("checkout_vs_memcpy: %.2f\n", t["BM_checkout"] / t["BM_memcpy_frame"]);
  std::printf("playing_vs_sdl_soft: %.2f\n", t["BM_playing_busiest"] / t["BM_sdl_soft_playing_busiest"]);
  benchmark::Shutdown();
  return 0;
}
