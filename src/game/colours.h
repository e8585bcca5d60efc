// The two colours the game draws with, packed once before the platform starts.
#pragma once

#include "kit.h"

namespace game {

extern const kit::Colour kBlack;  // Every dimming box.
extern const kit::Colour kWhite;  // Every text.

}  // namespace game
