/*
 * Starts the platform, loads the assets, then repeats one frame until PumpMessages returns -1. The
 * whole run shares one GameState: the loop writes the mouse and clock readings into it before
 * RunOneFrame works on it.
 */
#include "game_main.h"

#include <memory>

#include "game_state.h"
#include "kit.h"
#include "pacing.h"
#include "texts.h"
#include "visit.h"

namespace game {
namespace {

constexpr int kSoundVoices = 3;

void LoadAssets(Assets& assets) {
  assets.salmon_image = kit::LoadImage("img/salmon.png");
  assets.lane_image = kit::LoadImage("img/lane.png");
  assets.logo_image = kit::LoadImage("img/Logo.bmp");
  assets.closing_sign_image = kit::LoadImage("img/close.bmp");
  // Eight tiles across and two down make 16 of 64 x 48, a 512 x 96 area.
  kit::LoadImageSheet("img/Effect.bmp", kEffectFrameCount, 8, 2, 64, 48, assets.effect_frames.data());
  assets.music = kit::LoadSound("sound/bgm.mp3", kSoundVoices);
  assets.take_sound = kit::LoadSound("sound/se1.mp3", kSoundVoices);
  assets.checkout_jingle = kit::LoadSound("sound/se2.mp3", kSoundVoices);
}

void RunFrameLoop(GameState& game) {
  while (true) {
    kit::ClearDrawTarget();
    game.mouse.buttons = kit::ReadMouseButtons();
    kit::ReadMousePosition(&game.mouse.x, &game.mouse.y);
    game.frame_start_ms = kit::ReadClock();
    RunOneFrame(game, ClickEdges(game.mouse));
    // Saved only after ClickEdges has seen both fields; copied earlier, a new press would look
    // already held.
    game.mouse.previous_buttons = game.mouse.buttons;
    if (const int sleep_ms = PacingSleepMs(game.frame_start_ms, kit::ReadClock()); sleep_ms > 0)
      kit::Sleep(sleep_ms);
    kit::Present();
    if (kit::PumpMessages() == -1) return;
  }
}

}  // namespace
}  // namespace game

int RunGame() {
  // The record is large (lanes, buffers) and lives for the whole run: keep it off the stack.
  auto game = std::make_unique<game::GameState>();
  kit::SetWindowedMode(true);
  kit::SetWindowCaption(game::GameTexts().caption.c_str());
  if (kit::Initialise() == -1) return -1;
  kit::SelectBackBuffer();
  game::LoadAssets(game->assets);
  // A close during loading skips the loop but still goes through ShutDown and returns 0.
  if (kit::PumpMessages() != -1) game::RunFrameLoop(*game);
  kit::ShutDown();
  game::ClearAllLanes(game->lanes);
  return 0;
}
