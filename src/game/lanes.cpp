/*
 * Moves, draws, spawns and removes whatever rides the lanes. Each lane owns its objects in one
 * vector, whose order is both the drawing order and the order in which clicks are tested. An
 * object asks to leave by returning true from Update, and LanePass then destroys it. TakeAt
 * instead destroys a taken plate itself and appends a burst.
 */
#include "lanes.h"

#include "kit.h"

namespace game {
namespace {

constexpr double kFirstColumn = 640.0;  // New plates enter just right of the window.
constexpr double kGoneColumn = -64.0;   // A plate left of this has fully left the screen.
constexpr int kLaneChanceRange = 3600;
constexpr int kSpeedRange = 900;
constexpr int kStepsPerEffectFrame = 4;

int ObjectRow(int lane) { return kLaneHeight * lane + kObjectTop; }

}  // namespace

void Salmon::Draw(int lane) { kit::DrawImage(static_cast<int>(x), ObjectRow(lane), image, true); }

bool Salmon::Update() {
  x -= speed;
  return x < kGoneColumn;
}

void Explosion::Draw(int lane) {
  const auto frame = static_cast<std::size_t>(count / kStepsPerEffectFrame);
  if (frame < frames.size()) kit::DrawImage(static_cast<int>(x), ObjectRow(lane), frames[frame], true);
}

// Lasts 4 * 16 = 64 steps: counts 1 to 63 pick frames 0 to 15, and step 64 removes the burst
// before LanePass would draw it.
bool Explosion::Update() {
  ++count;
  return count >= kStepsPerEffectFrame * kEffectFrameCount;
}

void LanePass(Lanes& lanes) {
  for (int i = 0; i < kLaneCount; ++i) {
    auto& objects = lanes[i].objects;
    for (std::size_t k = 0; k < objects.size();) {
      if (objects[k]->Update()) {
        objects.erase(objects.begin() + static_cast<std::ptrdiff_t>(k));
        continue;
      }
      objects[k]->Draw(i);
      ++k;
    }
  }
}

void SpawnWave(Lanes& lanes, int visit_clock, int salmon_image) {
  for (auto& lane : lanes) {
    const int r = kit::RandomInt(kLaneChanceRange);
    // At clock 2700 only numbers above 2700 bring a plate, about one in four; at clock 0 nearly
    // every number does.
    if (r - visit_clock <= 0) continue;
    const int s = kit::RandomInt(kSpeedRange);
    // The divisor is the number of steps needed to cross 640 columns: s = 0 gives 300 steps of
    // about 2.13.
    auto salmon = std::make_unique<Salmon>(kFirstColumn / (s + 300), salmon_image);
    salmon->x = kFirstColumn;
    lane.objects.push_back(std::move(salmon));
  }
}

bool TakeAt(Lanes& lanes, int mx, int my, const EffectFrames& effect_frames, int take_sound) {
  for (int i = 0; i < kLaneCount; ++i) {
    if (my < kObjectTop + kLaneHeight * i || my > kBandBottom + kLaneHeight * i) continue;
    auto& objects = lanes[i].objects;
    const double column = mx;
    for (std::size_t k = 0; k < objects.size(); ++k) {
      // Copied out first: the erase below destroys the plate, and the burst needs its column.
      const double g = objects[k]->GetX();
      if (!(g <= column && column <= g + kClickSpan)) continue;
      objects.erase(objects.begin() + static_cast<std::ptrdiff_t>(k));
      objects.push_back(std::make_unique<Explosion>(g, effect_frames));
      kit::PlaySound(take_sound, kit::PlayMode::Once, true);
      return true;
    }
  }
  return false;
}

void ClearAllLanes(Lanes& lanes) {
  for (auto& lane : lanes) lane.objects.clear();
}

}  // namespace game
