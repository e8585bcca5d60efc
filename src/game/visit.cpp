/*
 * Runs a visit as a loop of three screens held in game.state: a click on the title resets the
 * visit, the clock running out leads to the bill, and a left click there returns to the title. A
 * frame finishes on the screen it began with, so a change of state shows from the next call on.
 * Two flags in the game state make the music and the jingle start once per visit.
 */
#include "visit.h"


#include "colours.h"
#include "kit.h"
#include "texts.h"

namespace game {
namespace {

constexpr int kPlatePrice = 100;
constexpr int kTaxPercent = 5;
constexpr int kFramesPerSecond = 60;
constexpr int kClockStripHeight = 16;
constexpr int kTitleTextY = 160;
constexpr int kClosingSignX = 280;
constexpr int kClosingSignY = 220;
constexpr int kDimParam = 128;

void DrawLaneBackgrounds(const Assets& assets) {
  for (int i = 0; i < kLaneCount; ++i) kit::DrawImage(0, kLaneHeight * i, assets.lane_image, true);
}

// Darkens the top `height` rows to about half their brightness.
void DimmingBox(int height) {
  kit::SetBlendMode(kit::BlendMode::Alpha, kDimParam);
  kit::FillRect(0, 0, kit::kScreenWidth, height, kBlack, true);
  // The blend mode is global to the kit: left at Alpha, later images and text would be drawn half
  // transparent. Weight 128 of black turns a channel of 200 into 200 * 127 / 255 = 99.
  kit::SetBlendMode(kit::BlendMode::None, 255);
}

void StartVisit(GameState& game) {
  game.VisitClock = kVisitFrames;
  game.PlatesTaken = 0;
  ClearAllLanes(game.lanes);
  game.music_started = false;
  game.jingle_played = false;
  game.state = Screen::Playing;
}

void TitleFrame(GameState& game, const FrameInput& input) {
  DrawLaneBackgrounds(game.assets);
  DimmingBox(kit::kScreenHeight);
  kit::DrawImage(0, 0, game.assets.logo_image, true);
  const std::string& text = GameTexts().please_click;
  const int width = kit::MeasureTextWidth(text.c_str(), static_cast<int>(text.size()));
  kit::DrawText((kit::kScreenWidth - width) / 2, kTitleTextY, text.c_str(), kWhite);
  if (input.left_click) StartVisit(game);
}

void PlayingFrame(GameState& game, const FrameInput& input) {
  DrawLaneBackgrounds(game.assets);
  if (!game.music_started) {
    kit::PlaySound(game.assets.music, kit::PlayMode::Loop, true);
    game.music_started = true;
  }
  // Counted down before use, so the first frame sees 3599 and the first wave comes at 3570.
  --game.VisitClock;
  // Each pass both moves and draws, so an object advances four steps a frame and a burst's 64
  // steps last 16 frames.
  for (int pass = 0; pass < 4; ++pass) LanePass(game.lanes);

  if (game.VisitClock < 0) {  // Closing time: plates still ride, but nothing more can be taken.
    kit::StopSound(game.assets.music);
    // Clock values -1 to -300 show the sign; -301 switches to the bill.
    if (game.VisitClock < -kClosingFrames) {
      game.state = Screen::Checkout;
      return;
    }
    kit::DrawImage(kClosingSignX, kClosingSignY, game.assets.closing_sign_image, true);
    return;
  }
  DimmingBox(kClockStripHeight);
  kit::DrawFormattedText(0, 0, kWhite, GameTexts().time_left_format.c_str(), game.VisitClock / kFramesPerSecond);
  if (game.VisitClock % kWaveInterval == 0) SpawnWave(game.lanes, game.VisitClock, game.assets.salmon_image);
  if (input.left_click &&
      TakeAt(game.lanes, input.mx, input.my, game.assets.effect_frames, game.assets.take_sound))
    ++game.PlatesTaken;
}

void CheckoutFrame(GameState& game, const FrameInput& input) {
  DrawLaneBackgrounds(game.assets);
  if (!game.jingle_played) {
    kit::PlaySound(game.assets.checkout_jingle, kit::PlayMode::Once, true);
    game.jingle_played = true;
  }
  DimmingBox(kit::kScreenHeight);
  const Texts& texts = GameTexts();
  const int n = game.PlatesTaken;
  // For 3 plates the tax is 3 * 5 * 100 / 100 = 15 and the total 315. ReceiptText repeats this
  // sum, so both must change together.
  const int tax = n * kTaxPercent * kPlatePrice / 100;
  kit::DrawText(0, 0, texts.bill_heading.c_str(), kWhite);
  kit::DrawFormattedText(0, 32, kWhite, texts.bill_plates_format.c_str(), kPlatePrice, n, kPlatePrice * n);
  kit::DrawFormattedText(0, 48, kWhite, texts.bill_tax_format.c_str(), tax);
  kit::DrawFormattedText(0, 64, kWhite, texts.bill_total_format.c_str(), kPlatePrice * n + tax);
  kit::DrawText(0, 96, texts.bill_again.c_str(), kWhite);
  kit::DrawText(0, 112, texts.bill_receipt.c_str(), kWhite);
  if (input.left_click) game.state = Screen::Title;
  if (input.right_click) WriteReceipt(game.receipt, n);
}

}  // namespace

FrameInput ClickEdges(const Mouse& mouse) {
  // A held button has its bit in both samples and drops out, so one long press cannot leave the
  // bill and then also start a visit from the title.
  const int edges = mouse.buttons & ~mouse.previous_buttons;
  return {(edges & kit::kLeftButton) != 0, (edges & kit::kRightButton) != 0, mouse.x, mouse.y};
}

void RunOneFrame(GameState& game, const FrameInput& input) {
  switch (game.state) {
    case Screen::Title: TitleFrame(game, input); break;
    case Screen::Playing: PlayingFrame(game, input); break;
    case Screen::Checkout: CheckoutFrame(game, input); break;
  }
}

}  // namespace game
