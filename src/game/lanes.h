// The four conveyor lanes and what rides on them: salmon plates and the bursts left by taken plates.
#pragma once

#include <array>
#include <memory>
#include <vector>

namespace game {

constexpr int kLaneCount = 4;
constexpr int kLaneHeight = 120;
constexpr int kObjectTop = 16;       // Objects are drawn this far below their lane's top edge.
constexpr int kBandBottom = 64;      // The clickable band is rows 16..64 of a lane, both included.
constexpr double kClickSpan = 64.0;  // An object spans columns x..x+64 for clicks, both included.
constexpr int kEffectFrameCount = 16;

using EffectFrames = std::array<int, kEffectFrameCount>;

// Everything that rides a lane. The slot order Draw, Update, GetX is kept on purpose.
class Object {
 public:
  virtual void Draw(int lane) = 0;  // Draws the object on lane `lane` (0..3).
  virtual bool Update() = 0;        // One step; true when the object is finished and must leave.
  virtual double GetX() const = 0;  // Column used by the click test.
  virtual ~Object() = default;
};

class Salmon final : public Object {
 public:
  Salmon(double speed, int image) : speed(speed), image(image) {}
  void Draw(int lane) override;
  bool Update() override;
  double GetX() const override { return x; }

  double x = 640.0;
  double speed;
  int image;
};

class Explosion final : public Object {
 public:
  Explosion(double x, const EffectFrames& frames) : x(x), frames(frames.begin(), frames.end()) {}
  void Draw(int lane) override;
  bool Update() override;
  // Far left of any click, so a click never takes a burst and reaches the plate behind it.
  double GetX() const override { return -1000.0; }

  double x;
  std::vector<int> frames;
  int count = 0;
};

struct Lane {
  std::vector<std::unique_ptr<Object>> objects;  // Drawn in order: later objects over earlier ones.
};

using Lanes = std::array<Lane, kLaneCount>;

// Updates and draws every object once; an object that finishes leaves at once and the one behind it
// is handled next in the same pass.
void LanePass(Lanes& lanes);

// A chance of a new plate on each lane that grows as the visit clock runs down. Draw order: per lane,
// the lane's chance, then (only when a plate comes) its speed.
void SpawnWave(Lanes& lanes, int visit_clock, int salmon_image);

// Takes the first plate under the cursor: it becomes a burst at the end of its lane and the take sound
// plays. True when a plate was taken.
bool TakeAt(Lanes& lanes, int mx, int my, const EffectFrames& effect_frames, int take_sound);

void ClearAllLanes(Lanes& lanes);

}  // namespace game
