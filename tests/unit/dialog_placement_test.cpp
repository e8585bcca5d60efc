// Where the save dialog and the error box go: inside the work area of the game's screen, centred on the
// game window, at the desktop's scale where the dialog fits at it and smaller where it does not.
#include <gtest/gtest.h>

#include <cstdlib>

#include "dialog_placement.h"

namespace {

using kit::DialogSize;
using kit::DialogSpace;
using kit::PlaceDialog;
using kit::Rect;

// The file chooser's own minimum (GTK 3.24 with its filter row) and the size the kit asks for, unscaled.
constexpr DialogSize kChooser{760, 540, 547, 427};
// The error box: small, its natural size wanted.
constexpr DialogSize kErrorBox{260, 120, 200, 100};

bool Inside(const Rect& inner, const Rect& outer) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
         inner.y + inner.height <= outer.y + outer.height;
}

// The game window at the kit's usual place (the screen's middle), in a corner, and half off the right
// bottom edge (dragged there by the player).
Rect Centred(const Rect& screen, int scale) {
  return {(screen.width - 640 * scale) / 2, (screen.height - 480 * scale) / 2, 640 * scale, 480 * scale};
}

TEST(DialogPlacement, InsideTheWorkAreaAndCentredOnTheGameAtEveryScreenAndScale) {
  const Rect screens[] = {{0, 0, 1366, 768}, {0, 0, 1920, 1080}, {0, 0, 2560, 1600}, {0, 0, 3840, 2160}};
  for (const Rect& screen : screens) {
    // A panel of 48 device pixels along the bottom, and one along the top.
    for (const Rect& work : {Rect{0, 0, screen.width, screen.height - 48}, Rect{0, 48, screen.width, screen.height - 48}}) {
      for (int scale : {1, 2}) {
        // The game window stays 640 x 480 where twice that does not fit (the kit's own rule).
        const int game_scale = (640 * scale <= work.width && 480 * scale <= work.height) ? scale : 1;
        const Rect middle = Centred(screen, game_scale);
        const Rect games[] = {middle, {0, 0, middle.width, middle.height},
                              {screen.width - middle.width / 2, screen.height - middle.height / 2, middle.width, middle.height}};
        for (const DialogSize& size : {kChooser, kErrorBox}) {
          for (const Rect& game : games) {
            SCOPED_TRACE(testing::Message() << "screen " << screen.width << "x" << screen.height << " work y "
                                            << work.y << " scale " << scale << " game " << game.x << "," << game.y
                                            << " dialog min " << size.min_width);
            const kit::DialogPlace place = PlaceDialog({work, game, scale}, size);
            const Rect& r = place.rect;
            EXPECT_TRUE(Inside(r, work)) << r.x << "," << r.y << " " << r.width << "x" << r.height;
            // At the desktop's scale where the dialog's minimum fits, else at 1.
            const bool fits = size.min_width * scale <= work.width && size.min_height * scale <= work.height;
            EXPECT_EQ(place.scale, fits ? scale : 1);
            EXPECT_GE(r.width, size.min_width * place.scale);
            EXPECT_GE(r.height, size.min_height * place.scale);
            EXPECT_LE(r.width, std::max(size.min_width * place.scale, work.width * 9 / 10));
            EXPECT_LE(r.height, std::max(size.min_height * place.scale, work.height * 9 / 10));
            // Centred on the game window, unless that would cross the work area's edge.
            const int cx = game.x + game.width / 2, cy = game.y + game.height / 2;
            const bool room_x = cx - r.width / 2 >= work.x && cx + (r.width + 1) / 2 <= work.x + work.width;
            const bool room_y = cy - r.height / 2 >= work.y && cy + (r.height + 1) / 2 <= work.y + work.height;
            if (room_x) EXPECT_LE(std::abs(r.x + r.width / 2 - cx), 1);
            if (room_y) EXPECT_LE(std::abs(r.y + r.height / 2 - cy), 1);
          }
        }
      }
    }
  }
}

// The cases players met: rows as the desktop reports them, and the one rectangle each must give.
TEST(DialogPlacement, TheScreensPlayersMet) {
  struct Case {
    const char* what;
    DialogSpace space;
    DialogSize size;
    int scale;
    Rect expected;
  };
  const Case cases[] = {
      // GDK_SCALE=2 on a 1366 x 768 laptop: twice the chooser's 427-pixel minimum is taller than the
      // screen, so the chooser shows at scale 1, 760 x 540, over the 640 x 480 game in the middle.
      {"1366x768 at scale 2", {{0, 0, 1366, 768}, {363, 144, 640, 480}, 2}, kChooser, 1, {303, 114, 760, 540}},
      // 2560 x 1600 at scale 2: the game is 1280 x 960 in the middle; the chooser 1520 x 1080 over it.
      {"2560x1600 at scale 2", {{0, 0, 2560, 1600}, {640, 320, 1280, 960}, 2}, kChooser, 2, {520, 260, 1520, 1080}},
      // A game dragged to the right bottom corner: the chooser stops at the work area's edges.
      {"game in the corner", {{0, 0, 1920, 1040}, {1600, 900, 640, 480}, 1}, kChooser, 1, {1160, 500, 760, 540}},
      // A screen smaller than the chooser's minimum: its top-left corner stays on the screen.
      {"screen below the minimum", {{0, 0, 800, 400}, {80, 0, 640, 480}, 1}, kChooser, 1, {40, 0, 720, 427}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const kit::DialogPlace place = PlaceDialog(c.space, c.size);
    EXPECT_EQ(place.scale, c.scale);
    EXPECT_EQ(place.rect, c.expected) << place.rect.x << "," << place.rect.y << " " << place.rect.width << "x"
                                      << place.rect.height;
  }
}

}  // namespace
