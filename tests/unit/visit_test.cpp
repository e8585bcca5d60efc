// The visit as the player lives it: the real entry point and frame loop on the headless backend.
#include <gtest/gtest.h>

#include <algorithm>

#include "backend_support.h"
#include "fixture.h"
#include "game_main.h"
#include "kit.h"
#include "random.h"
#include "visit.h"

namespace {

using headless::MouseSample;
using headless::SoundEvent;
using Op = headless::SoundEvent::Op;

constexpr int kMusic = 1, kTake = 2, kJingle = 3;  // Sound handles in load order.
// A click on frame 1 (frame 0 must see the button up) starts the visit; Playing runs from frame 2.
constexpr int kFirstPlayingFrame = 2;
// The clock is set to 3600 and counted down before it is used, so frame n sees 3601 - n: frame 2
// sees 3599, frame 3601 sees 0 and frame 3602 sees -1.
constexpr int kFirstClosingFrame = kFirstPlayingFrame + 3600;  // VisitClock -1.
constexpr int kSwitchFrame = kFirstPlayingFrame + 3900;        // VisitClock -301.

// Reads the record of the current run, so call it after RunGame and before the next Reset. A frame
// appears once per matching event, so repeated events show up as duplicates.
std::vector<int> FramesOf(Op op, int handle) {
  std::vector<int> frames;
  for (const auto& e : headless::GetRecord().sounds)
    if (e.op == op && e.handle == handle) frames.push_back(e.frame);
  return frames;
}

// Row-major lookup without a bounds check: canvas must already hold a full 640 x 480 copy.
std::uint32_t Pixel(const std::vector<std::uint32_t>& canvas, int x, int y) { return canvas[y * 640 + x]; }

// GoogleTest builds a new fixture object for each test, so the folder exists before the body runs
// and goes away after it.
class VisitTest : public ::testing::Test {
 protected:
  fixture::AssetFolder folder;
};

TEST_F(VisitTest, WholeVisitTimeline) {
  headless::Script script;
  // Frames 0 to 3904 run, which leaves two Checkout frames, 3903 and 3904. The second shows that
  // the jingle is not repeated.
  script.frames = kSwitchFrame + 3;
  script.mouse = fixture::ClickAt({{1, {kit::kLeftButton, 320, 240}}});
  std::vector<std::uint32_t> first_playing, last_open, first_closing;
  // The callback copies the pixels into locals captured by reference, so those vectors must
  // outlive RunGame.
  script.on_present = [&](int frame, const std::uint32_t* pixels) {
    if (frame == kFirstPlayingFrame) first_playing.assign(pixels, pixels + 640 * 480);
    if (frame == kFirstClosingFrame - 1) last_open.assign(pixels, pixels + 640 * 480);
    if (frame == kFirstClosingFrame) first_closing.assign(pixels, pixels + 640 * 480);
  };
  headless::Reset(script);
  ASSERT_EQ(RunGame(), 0);
  const auto& record = headless::GetRecord();
  EXPECT_EQ(record.frames_presented, kSwitchFrame + 3);
  EXPECT_TRUE(record.shut_down);

  // The music starts on the first Playing frame and is stopped on all 301 frames below zero.
  EXPECT_EQ(FramesOf(Op::Play, kMusic), std::vector<int>{kFirstPlayingFrame});
  EXPECT_EQ(record.sounds.front().mode, kit::PlayMode::Loop);
  const auto stops = FramesOf(Op::Stop, kMusic);
  // Frames 3602 to 3902 inclusive make 301. This is an ASSERT because front() and back() below
  // need a non-empty vector.
  ASSERT_EQ(stops.size(), 301u);
  EXPECT_EQ(stops.front(), kFirstClosingFrame);
  EXPECT_EQ(stops.back(), kSwitchFrame);
  // The jingle plays once per bill, on the first Checkout frame.
  EXPECT_EQ(FramesOf(Op::Play, kJingle), std::vector<int>{kSwitchFrame + 1});
  EXPECT_TRUE(FramesOf(Op::Play, kTake).empty()) << "no plate was clicked";

  // The clock strip is dimmed while open and gone at closing time (the lane's wood shows at full brightness).
  EXPECT_EQ(Pixel(first_playing, 630, 2), 0xFF3F2F1Fu);
  // Clock 0 still counts as open, so the strip must be there on the very last frame before
  // closing.
  EXPECT_EQ(Pixel(last_open, 630, 2), 0xFF3F2F1Fu);
  // The dimmed channels 63, 47 and 31 above are just under half of the full 128, 96 and 64
  // expected here.
  EXPECT_EQ(Pixel(first_closing, 630, 2), 0xFF806040u);
  // The closing sign is drawn at (280, 220).
  EXPECT_EQ(Pixel(first_closing, 280, 220), 0xFF8A5A2Au);
  EXPECT_NE(Pixel(last_open, 280, 220), 0xFF8A5A2Au);
}

TEST_F(VisitTest, WavesFallEveryThirtyFramesWhileOpen) {
  game::GameState game;
  game.state = game::Screen::Playing;
  game.VisitClock = 3600;
  game.assets.salmon_image = 7;
  kit::SeedRandom(99);
  // A second generator with the same seed replays the game's draws. It stays in step only if it
  // draws as often and in the same order as the game does.
  kit::Mt19937 predict;
  predict.Seed(99);
  int waves = 0;
  while (game.state == game::Screen::Playing) {
    game::RunOneFrame(game, {});
    const int clock = game.VisitClock;
    // A plate made in this frame still stands at exactly 640.0, while older ones have moved on, so
    // the position alone tells new plates from old.
    int new_plates = 0;
    for (const auto& lane : game.lanes)
      for (const auto& object : lane.objects) new_plates += object->GetX() == 640.0;
    int expected = 0;
    // The first clock value seen is 3599, so waves come at 3570, 3540 and so on down to 0, which
    // makes 120.
    if (clock >= 0 && clock % 30 == 0) {
      ++waves;
      // One draw per lane decides whether a plate appears, and a second is used up only when it
      // does. The draw covers 0 to 3600, so at clock 3570 just 30 of 3601 values succeed, and at
      // clock 0 all but one do.
      for (int lane = 0; lane < 4; ++lane)
        if (kit::ScaleToRange(predict.Next(), 3600) > clock) predict.Next(), ++expected;
    }
    // Stops at the first mismatch, since later predictions would come from generators that are out
    // of step.
    ASSERT_EQ(new_plates, expected) << "clock " << clock;
  }
  EXPECT_EQ(waves, 120);
  EXPECT_EQ(game.VisitClock, -301);
  EXPECT_EQ(game.state, game::Screen::Checkout);
}

TEST_F(VisitTest, ClicksTakePlatesUpToClockZeroButNotAtClosingTime) {
  struct Case { int clock_before; bool taken; };
  // After the countdown these clocks are 3599, 0, -1 and -101, so the middle two cases sit on
  // either side of closing time.
  for (const auto& c : {Case{3600, true}, Case{1, true}, Case{0, false}, Case{-100, false}}) {
    game::GameState game;
    game.state = game::Screen::Playing;
    game.VisitClock = c.clock_before;  // The frame counts it down first.
    game.lanes[1].objects.push_back(std::make_unique<game::Salmon>(0.0, -1));
    // Puts the plate under the click at (130, 150). The downcast is valid because the object was
    // created as a Salmon just above.
    static_cast<game::Salmon*>(game.lanes[1].objects[0].get())->x = 100.0;
    game::RunOneFrame(game, {true, false, 130, 150});
    EXPECT_EQ(game.PlatesTaken, c.taken ? 1 : 0) << "clock before " << c.clock_before;
  }
}

TEST_F(VisitTest, HeldButtonStartsNoVisit) {
  // Held from start-up: the game never leaves the title.
  headless::Script script;
  script.frames = 30;
  script.mouse = [](int) { return MouseSample{kit::kLeftButton, 320, 240}; };
  std::vector<std::uint64_t> hashes;
  script.on_present = [&](int, const std::uint32_t* p) { hashes.push_back(headless::HashCanvas(p)); };
  headless::Reset(script);
  ASSERT_EQ(RunGame(), 0);
  EXPECT_TRUE(std::all_of(hashes.begin(), hashes.end(), [&](auto h) { return h == hashes.front(); }));
  EXPECT_TRUE(FramesOf(Op::Play, kMusic).empty());

  // Held across Checkout -> Title: the title waits for a fresh press.
  game::GameState game;
  game.state = game::Screen::Checkout;
  // Only the current buttons are set and the rest is zero, so ClickEdges sees a fresh press and
  // the bill is left.
  game.mouse = {kit::kLeftButton, 0, 0, 0};
  game::RunOneFrame(game, game::ClickEdges(game.mouse));
  ASSERT_EQ(game.state, game::Screen::Title);
  for (int held = 0; held < 5; ++held) {
    // With the previous buttons equal to the current ones there is no edge, which is how a held
    // button looks to the game.
    game.mouse.previous_buttons = game.mouse.buttons;
    game::RunOneFrame(game, game::ClickEdges(game.mouse));
    EXPECT_EQ(game.state, game::Screen::Title);
  }
  // A release, then a press. The old state must be saved before buttons is overwritten, or the
  // second round would show no edge.
  for (int buttons : {0, kit::kLeftButton}) {
    game.mouse.previous_buttons = game.mouse.buttons;
    game.mouse.buttons = buttons;
    game::RunOneFrame(game, game::ClickEdges(game.mouse));
  }
  EXPECT_EQ(game.state, game::Screen::Playing);
}

TEST_F(VisitTest, NewVisitEmptiesLanesAndLeavesThemUntouchedMeanwhile) {
  game::GameState game;
  game.state = game::Screen::Checkout;
  game.lanes[0].objects.push_back(std::make_unique<game::Salmon>(1.0, -1));
  game::RunOneFrame(game, {true, false, 0, 0});  // To the title.
  game::RunOneFrame(game, {});
  EXPECT_EQ(game.lanes[0].objects[0]->GetX(), 640.0);  // Not moved outside Playing.
  // A non-zero count makes the reset below visible.
  game.PlatesTaken = 5;
  game::RunOneFrame(game, {true, false, 0, 0});  // A new visit.
  EXPECT_TRUE(game.lanes[0].objects.empty());
  EXPECT_EQ(game.PlatesTaken, 0);
  // Still the full 3600: the click frame only sets the clock, and the countdown starts with the
  // next frame.
  EXPECT_EQ(game.VisitClock, 3600);
  EXPECT_FALSE(game.music_started);
  EXPECT_FALSE(game.jingle_played);
}

TEST_F(VisitTest, BillLines) {
  // Tax is 5% of the subtotal: 37 plates give 3700, tax 185 and total 3885.
  struct Case { int plates; const char* plates_line; const char* tax_line; const char* total_line; };
  const Case cases[] = {
      {0, "100円皿*0 0円", "税 0円", "計 0円"},
      {12, "100円皿*12 1200円", "税 60円", "計 1260円"},
      {37, "100円皿*37 3700円", "税 185円", "計 3885円"},
      {3601, "100円皿*3601 360100円", "税 18005円", "計 378105円"},
      {1000000, "100円皿*1000000 100000000円", "税 5000000円", "計 105000000円"}};
  for (const auto& c : cases) {
    game::GameState game;  // No assets: the bill stands on black.
    game.state = game::Screen::Checkout;
    game.PlatesTaken = c.plates;
    kit::ClearDrawTarget();
    game::RunOneFrame(game, {});
    // Copied before the canvas is cleared, because the expected bill is drawn on the same canvas.
    const std::vector<std::uint32_t> drawn(kit::CanvasPixels(), kit::CanvasPixels() + 640 * 480);

    kit::ClearDrawTarget();
    const kit::Colour white = kit::PackColour(255, 255, 255);
    kit::DrawText(0, 0, kit::ShiftJis("お会計").c_str(), white);
    kit::DrawText(0, 32, kit::ShiftJis(c.plates_line).c_str(), white);
    kit::DrawText(0, 48, kit::ShiftJis(c.tax_line).c_str(), white);
    kit::DrawText(0, 64, kit::ShiftJis(c.total_line).c_str(), white);
    kit::DrawText(0, 96, kit::ShiftJis("左クリック:再入店").c_str(), white);
    kit::DrawText(0, 112, kit::ShiftJis("右クリック:レシートの発行").c_str(), white);
    const std::vector<std::uint32_t> expected(kit::CanvasPixels(), kit::CanvasPixels() + 640 * 480);
    EXPECT_TRUE(drawn == expected) << c.plates << " plates";
  }
}

TEST_F(VisitTest, InactiveStretchFreezesTheVisitAndPausesSound) {
  headless::Script script;
  script.frames = 20;
  script.mouse = fixture::ClickAt({{1, {kit::kLeftButton, 0, 0}}});
  script.inactive = {{10, 60000}};  // A minute away after frame 10.
  headless::Reset(script);
  ASSERT_EQ(RunGame(), 0);
  // Pause and resume carry handle 0, not that of a loaded sound, and share frame number 11 because
  // no frame was presented between them.
  ASSERT_EQ(FramesOf(Op::Pause, 0), std::vector<int>{11});
  EXPECT_EQ(FramesOf(Op::Resume, 0), std::vector<int>{11});
  EXPECT_EQ(headless::GetRecord().frames_presented, 20);  // No frame ran while away; the visit went on after.
  // A minute at 16 ms a frame would be 3750 frames, more than the 3600 of opening time, so a clock
  // that ran on while away would have stopped the music.
  EXPECT_TRUE(FramesOf(Op::Stop, kMusic).empty());
}

TEST_F(VisitTest, PlatformThatCannotStartEndsWithMinusOne) {
  headless::Script script;
  script.initialise_fails = true;
  headless::Reset(script);
  EXPECT_EQ(RunGame(), -1);
  // A failed start returns before the frame loop and without the shutdown call.
  EXPECT_FALSE(headless::GetRecord().shut_down);
  EXPECT_EQ(headless::GetRecord().frames_presented, 0);
}

TEST_F(VisitTest, FramesArePacedToSixteenMilliseconds) {
  headless::Script script;
  script.frames = 5;
  script.work_ms = 3;  // Each clock reading costs 3 ms of virtual time.
  headless::Reset(script);
  ASSERT_EQ(RunGame(), 0);
  // The two readings of a frame lie 3 ms apart, leaving 16 - 3 = 13 to sleep, and the last frame
  // sleeps too.
  EXPECT_EQ(headless::GetRecord().sleeps_ms, (std::vector<int>{13, 13, 13, 13, 13}));
}

}  // namespace
