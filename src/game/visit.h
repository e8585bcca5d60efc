// The three screens of a visit: the title, the timed visit with its closing time, and the bill.
#pragma once

#include "game_state.h"

namespace game {

constexpr int kVisitFrames = 3600;
constexpr int kClosingFrames = 300;
constexpr int kWaveInterval = 30;

// What one frame knows of the mouse.
struct FrameInput {
  bool left_click = false;   // Left button went down since the previous sample.
  bool right_click = false;  // Right button went down since the previous sample.
  int mx = 0;
  int my = 0;
};

// Bits set now and clear in the previous sample.
FrameInput ClickEdges(const Mouse& mouse);

// Draws the frame for the current screen and acts on its clicks.
void RunOneFrame(GameState& game, const FrameInput& input);

}  // namespace game
