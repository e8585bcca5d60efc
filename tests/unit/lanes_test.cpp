// Plates, bursts and the lane pass.
#include <gtest/gtest.h>

#include "backend_support.h"
#include "fixture.h"
#include "kit.h"
#include "lanes.h"
#include "random.h"

namespace {

using game::Explosion;
using game::Lanes;
using game::Salmon;

// Drives the lane functions directly, without the game loop: a test fills lanes with plates and
// bursts, calls TakeAt, LanePass or SpawnWave, then looks at the objects left, the canvas and the
// recorded sounds. The canvas, the images and the random generator belong to kit and are shared,
// so the fixture clears the canvas and loads the images again for each test. Lanes are 120 pixels
// apart, and what they hold is drawn 16 below the lane's top.
std::uint32_t Pixel(int x, int y) { return kit::CanvasPixels()[y * kit::kScreenWidth + x]; }

// A plate at column x that does not move, so the click geometry is exact.
std::unique_ptr<Salmon> PlateAt(double x, int image = -1) {
  // A new plate starts at x 640, so the column has to be set after construction.
  auto plate = std::make_unique<Salmon>(0.0, image);
  plate->x = x;
  return plate;
}

class LanesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    headless::Reset({});
    kit::ClearDrawTarget();
    salmon_image = kit::LoadImage("img/salmon.png");
    take_sound = kit::LoadSound("sound/se1.mp3", 3);
    // 16 frames of 64 x 48, 8 across and 2 down. A fatal failure in SetUp keeps the test body from
    // running without them.
    ASSERT_EQ(kit::LoadImageSheet("img/Effect.bmp", 16, 8, 2, 64, 48, effect_frames.data()), 0);
  }
  void TearDown() override { kit::ReleaseImages(); }

  int Takes() const {
    int n = 0;
    for (const auto& e : headless::GetRecord().sounds) n += e.op == headless::SoundEvent::Op::Play && e.handle == take_sound;
    return n;
  }

  fixture::AssetFolder folder;
  int salmon_image = -1;
  game::EffectFrames effect_frames{};
  Lanes lanes;
  int take_sound = -1;
};

TEST_F(LanesTest, ClickBandAndSpanEdges) {
  struct Case { int lane; double plate_x; int mx; int my; bool taken; };
  // The band is 16 to 64 below the lane's top, both ends included: 256 to 304 in lane 2. Across, a
  // click counts from x to x + 64 without rounding, so a plate at 100.5 takes 101 to 164.
  const Case cases[] = {
      {0, 100.0, 120, 15, false}, {0, 100.0, 120, 16, true},  {0, 100.0, 120, 64, true}, {0, 100.0, 120, 65, false},
      {2, 100.0, 120, 255, false}, {2, 100.0, 120, 256, true}, {2, 100.0, 120, 304, true}, {2, 100.0, 120, 305, false},
      {1, 100.0, 99, 150, false}, {1, 100.0, 100, 150, true}, {1, 100.0, 164, 150, true}, {1, 100.0, 165, 150, false},
      {3, 100.5, 100, 400, false}, {3, 100.5, 101, 400, true}, {3, 100.5, 164, 400, true}, {3, 100.5, 165, 400, false},
      {3, -30.7, 0, 400, true},   {0, 640.0, 639, 40, false}};
  for (const auto& c : cases) {
    game::ClearAllLanes(lanes);
    lanes[c.lane].objects.push_back(PlateAt(c.plate_x));
    const bool taken = game::TakeAt(lanes, c.mx, c.my, effect_frames, take_sound);
    EXPECT_EQ(taken, c.taken) << "lane " << c.lane << " x " << c.plate_x << " click " << c.mx << "," << c.my;
    ASSERT_EQ(lanes[c.lane].objects.size(), 1u);
    // A take swaps the plate for a burst, so the lane holds one object either way and its type has
    // to tell.
    const bool burst = dynamic_cast<Explosion*>(lanes[c.lane].objects[0].get()) != nullptr;
    EXPECT_EQ(burst, c.taken);
  }
  // One sound for each of the nine cases marked true, and none for a miss.
  EXPECT_EQ(Takes(), 9);
}

TEST_F(LanesTest, TakesTheEarlierOfOverlappingPlatesAndPassesOverBursts) {
  auto& objects = lanes[1].objects;
  objects.push_back(std::make_unique<Explosion>(200.0, effect_frames));
  objects.push_back(PlateAt(210.0));
  objects.push_back(PlateAt(190.0));
  // The vector may move its pointers about, but the plate itself stays put, so this address can
  // identify it afterwards.
  Salmon* later = static_cast<Salmon*>(objects[2].get());

  ASSERT_TRUE(game::TakeAt(lanes, 230, 140, effect_frames, take_sound));
  // The burst was passed by; the plate at 210 went and its burst joined the end of the lane.
  ASSERT_EQ(objects.size(), 3u);
  EXPECT_NE(dynamic_cast<Explosion*>(objects[0].get()), nullptr);
  EXPECT_EQ(objects[1].get(), later);
  auto* burst = dynamic_cast<Explosion*>(objects[2].get());
  ASSERT_NE(burst, nullptr);
  EXPECT_EQ(burst->x, 210.0);
  EXPECT_EQ(burst->count, 0);
  // GetX answers -1000 for a burst although x keeps the column it is drawn at.
  EXPECT_EQ(burst->GetX(), -1000.0);
  EXPECT_EQ(Takes(), 1);
}

TEST_F(LanesTest, BurstShowsOneSheetFrameMorePerGameFrameAndLeavesAfterSixteen) {
  lanes[0].objects.push_back(std::make_unique<Explosion>(100.0, effect_frames));
  for (int frame = 1; frame <= 16; ++frame) {
    // Without this, the colour left from frame 15 would satisfy the check in frame 16 even if
    // nothing were drawn.
    kit::ClearDrawTarget();
    // Four passes a frame over 16 frames make 64 steps in a burst's life.
    for (int pass = 0; pass < 4; ++pass) game::LanePass(lanes);
    // The last draw of a frame is on top: sheet frame n in frames 1..15, frame 15 again in the 16th.
    if (frame < 16) {
      ASSERT_EQ(lanes[0].objects.size(), 1u) << "frame " << frame;
      EXPECT_EQ(Pixel(100 + 32, 16 + 24), fixture::EffectTileColour(frame)) << "frame " << frame;
    } else {
      EXPECT_TRUE(lanes[0].objects.empty());
      EXPECT_EQ(Pixel(100 + 32, 16 + 24), fixture::EffectTileColour(15));
    }
  }
}

TEST_F(LanesTest, PlateLeavesOnTheFirstStepBelowMinus64) {
  Salmon plate(2.0, salmon_image);  // 640 - 2k: exactly -64 after 352 steps, below after 353.
  for (int step = 1; step <= 352; ++step) ASSERT_FALSE(plate.Update()) << step;
  EXPECT_EQ(plate.x, -64.0);
  EXPECT_TRUE(plate.Update());
}

TEST_F(LanesTest, RemovalDuringAPassStillHandlesTheNextObject) {
  auto finishing = std::make_unique<Explosion>(0.0, effect_frames);
  // One step short of the 64 at which a burst leaves, so the coming pass removes it.
  finishing->count = 63;
  lanes[2].objects.push_back(std::move(finishing));
  auto plate = PlateAt(300.0, salmon_image);
  plate->speed = 1.5;
  lanes[2].objects.push_back(std::move(plate));
  game::LanePass(lanes);
  ASSERT_EQ(lanes[2].objects.size(), 1u);
  // The removal moves the plate down to index 0. A loop that stepped on regardless would miss it
  // and leave it at 300 instead of 300 - 1.5.
  EXPECT_EQ(lanes[2].objects[0]->GetX(), 298.5);
  EXPECT_EQ(Pixel(298 + 32, 240 + 16 + 24), fixture::kSalmonCentre);  // Drawn at the truncated column.
}

TEST_F(LanesTest, SpawnWaveDrawsChanceThenSpeedLaneByLane) {
  // The same seed in a second generator predicts every draw, in the stated order.
  kit::SeedRandom(777);
  // Both generators must draw in step: one draw too many or too few in SpawnWave would upset the
  // predictions that follow.
  kit::Mt19937 expected;
  expected.Seed(777);
  int plates = 0;
  for (int clock = 3570; clock >= 0; clock -= 30) {
    game::SpawnWave(lanes, clock, salmon_image);
    for (int lane = 0; lane < 4; ++lane) {
      const int r = kit::ScaleToRange(expected.Next(), 3600);
      auto& objects = lanes[lane].objects;
      // No plate means no speed draw, so the second generator must skip it too.
      if (r <= clock) continue;
      const int s = kit::ScaleToRange(expected.Next(), 900);
      ASSERT_FALSE(objects.empty());
      auto* plate = dynamic_cast<Salmon*>(objects.back().get());
      ASSERT_NE(plate, nullptr);
      EXPECT_EQ(plate->x, 640.0);
      // The plate covers 640 pixels in s + 300 steps: s = 0 gives about 2.13 a step, s = 340
      // exactly 1.
      EXPECT_EQ(plate->speed, 640.0 / (s + 300)) << "clock " << clock << " lane " << lane;
      EXPECT_EQ(plate->image, salmon_image);
      // Taken out again so that the lanes should be empty after the wave; anything left is a plate
      // the draws did not predict.
      objects.pop_back();
      ++plates;
    }
    for (const auto& lane : lanes) ASSERT_TRUE(lane.objects.empty()) << "an unexpected plate at clock " << clock;
  }
  // The chance grows from under 1 % to almost certain: about half of the 480 lane draws make a plate.
  EXPECT_GT(plates, 180);
  EXPECT_LT(plates, 300);
}

}  // namespace
