/*
 * Packs black and white from their channel values, 0 and 255.
 */
#include "colours.h"

namespace game {

const kit::Colour kBlack = kit::PackColour(0, 0, 0);
const kit::Colour kWhite = kit::PackColour(255, 255, 255);

}  // namespace game
