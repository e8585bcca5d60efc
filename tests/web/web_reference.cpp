// What the browser must show, computed by the headless backend from the same game, assets and decoders
// (built for wasm and run under node, as the page's own game is):
//   web_reference ASSET_FOLDER OUT_FOLDER PLATES...
// writes title.rgba (the first frame nobody touched), bill_<n>.rgba (the checkout screen with n plates)
// and receipt_<n>.txt (the receipt's bytes) for each n. Pictures are 640 x 480 bytes R, G, B, A, as a
// canvas reads back.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "game_main.h"
#include "game_state.h"
#include "backend_support.h"
#include "headless/headless.h"
#include "kit.h"
#include "receipt.h"
#include "visit.h"

namespace {

bool Save(const std::string& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

std::string Rgba(const std::uint32_t* argb) {
  std::string bytes(std::size_t{640} * 480 * 4, '\0');
  for (std::size_t i = 0; i < std::size_t{640} * 480; ++i) {
    bytes[i * 4 + 0] = static_cast<char>(argb[i] >> 16);
    bytes[i * 4 + 1] = static_cast<char>(argb[i] >> 8);
    bytes[i * 4 + 2] = static_cast<char>(argb[i]);
    bytes[i * 4 + 3] = static_cast<char>(argb[i] >> 24);
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s ASSET_FOLDER OUT_FOLDER PLATES...\n", argv[0]);
    return 2;
  }
  const std::string out = argv[2];
  if (chdir(argv[1]) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  bool ok = true;

  // The title: the whole game, one frame, nobody at the mouse.
  headless::Script script;
  script.frames = 1;
  script.on_present = [&](int, const std::uint32_t* pixels) { ok = Save(out + "/title.rgba", Rgba(pixels)) && ok; };
  headless::Reset(script);
  ok = RunGame() == 0 && ok;

  // The bill: the checkout screen drawn by the game's own frame, for each plate count asked for.
  headless::Reset(headless::Script{});
  kit::Initialise();
  kit::SelectBackBuffer();
  game::GameState game;
  game.assets.lane_image = kit::LoadImage("img/lane.png");
  for (int i = 3; i < argc; ++i) {
    const int plates = std::atoi(argv[i]);
    game.state = game::Screen::Checkout;
    game.PlatesTaken = plates;
    game.jingle_played = true;
    kit::ClearDrawTarget();
    game::RunOneFrame(game, game::FrameInput{});
    const std::string n = std::to_string(plates);
    ok = Save(out + "/bill_" + n + ".rgba", Rgba(kit::CanvasPixels())) && ok;
    ok = Save(out + "/receipt_" + n + ".txt", game::ReceiptText(plates)) && ok;
  }
  kit::ShutDown();
  return ok ? 0 : 1;
}
