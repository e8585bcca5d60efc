// The one record the entry point owns for the whole run.
#pragma once

#include "lanes.h"
#include "receipt.h"

namespace game {

enum class Screen { Title = 0, Playing = 10, Checkout = 20 };

// Handles of the eight assets; a missing asset leaves a handle that draws or plays nothing.
struct Assets {
  int salmon_image = -1;
  int lane_image = -1;
  int logo_image = -1;
  int closing_sign_image = -1;
  EffectFrames effect_frames{};
  int music = -1;
  int take_sound = -1;
  int checkout_jingle = -1;
};

struct Mouse {
  int buttons = 0;
  int previous_buttons = 3;  // As if both buttons were held, so a button down at start-up is not a click.
  int x = 0;
  int y = 0;
};

struct GameState {
  Screen state = Screen::Title;
  int VisitClock = 0;
  int PlatesTaken = 0;
  bool music_started = false;
  bool jingle_played = false;
  Lanes lanes;
  Assets assets;
  Mouse mouse;
  int frame_start_ms = 0;
  ReceiptBuffers receipt;
};

}  // namespace game
