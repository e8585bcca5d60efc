// Runs the real game headless in a folder and saves chosen frames as PNG pictures.
//   headless_shot [--visit] [--room WxH] <game folder> <out prefix> <frame>...
// Without --visit nobody touches the mouse (the title screen stays); with it, a scripted player starts a
// visit on frame 1 and clicks across the lanes every other frame until the bill (frame 3903 and on).
// With --room each frame is saved as a screen of that size shows it: the shared presentation's picture,
// black around it.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "game_main.h"
#include "fixture.h"
#include "headless/headless.h"
#include "presentation.h"

int main(int argc, char** argv) {
  int arg = 1;
  const bool visit = argc > 1 && std::strcmp(argv[1], "--visit") == 0;
  if (visit) ++arg;
  int room_w = 0, room_h = 0;
  if (argc - arg > 1 && std::strcmp(argv[arg], "--room") == 0) {
    if (std::sscanf(argv[arg + 1], "%dx%d", &room_w, &room_h) != 2 || room_w <= 0 || room_h <= 0) {
      std::fprintf(stderr, "--room wants WIDTHxHEIGHT, not %s\n", argv[arg + 1]);
      return 2;
    }
    arg += 2;
  }
  if (argc - arg < 3) {
    std::fprintf(stderr, "usage: %s [--visit] [--room WxH] <game folder> <out prefix> <frame>...\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[arg++];
  std::string prefix = argv[arg++];
  if (!prefix.empty() && prefix[0] != '/') {  // Relative to where we were started, not the game folder.
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) prefix = std::string(cwd) + "/" + prefix;
  }
  std::set<int> frames;
  for (; arg < argc; ++arg) frames.insert(std::atoi(argv[arg]));
  if (chdir(folder.c_str()) != 0) {
    std::perror(folder.c_str());
    return 1;
  }
  int saved = 0;
  headless::Script script;
  script.frames = *frames.rbegin() + 1;
  if (visit) script.mouse = fixture::ScriptedPlayer;
  script.on_present = [&](int frame, const std::uint32_t* pixels) {
    if (!frames.count(frame)) return;
    const std::string path = prefix + std::to_string(frame) + ".png";
    bool written = false;
    if (room_w > 0) {
      const kit::Presentation p = kit::PresentationFor(room_w, room_h);
      std::vector<std::uint32_t> room(std::size_t(room_w) * std::size_t(room_h), 0xFF000000u);
      kit::SharpScaler().Draw(p, pixels, room.data() + std::size_t(p.y) * room_w + p.x, room_w);
      written = fixture::SavePng(path, room.data(), room_w, room_h);
    } else {
      written = fixture::SavePng(path, pixels, 640, 480);
    }
    if (written) ++saved;
    else std::fprintf(stderr, "cannot write %s\n", path.c_str());
  };
  headless::Reset(script);
  if (RunGame() != 0) return 1;
  return saved == static_cast<int>(frames.size()) ? 0 : 1;
}
