#include "dialog_placement.h"

#include <algorithm>

namespace kit {
namespace {

bool Fits(const DialogSize& size, int scale, const Rect& work) {
  return size.min_width * scale <= work.width && size.min_height * scale <= work.height;
}

// Centred on the game window along one axis, kept inside [start, start + room) when it fits there.
int Centred(int game_start, int game_length, int length, int start, int room) {
  const int centred = game_start + (game_length - length) / 2;
  return std::clamp(centred, start, std::max(start, start + room - length));
}

}  // namespace

DialogPlace PlaceDialog(const DialogSpace& space, const DialogSize& size) {
  const Rect& work = space.work_area;
  DialogPlace place;
  place.scale = std::max(1, space.scale);
  while (place.scale > 1 && !Fits(size, place.scale, work)) --place.scale;
  const int s = place.scale;
  // Roomy where there is room, but never so big it hides the whole screen; never below the minimum.
  place.rect.width = std::max(size.min_width * s, std::min(size.wanted_width * s, work.width * 9 / 10));
  place.rect.height = std::max(size.min_height * s, std::min(size.wanted_height * s, work.height * 9 / 10));
  place.rect.x = Centred(space.game_window.x, space.game_window.width, place.rect.width, work.x, work.width);
  place.rect.y = Centred(space.game_window.y, space.game_window.height, place.rect.height, work.y, work.height);
  return place;
}

}  // namespace kit
