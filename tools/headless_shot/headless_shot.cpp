// Runs the real game headless in a folder and saves chosen frames as PNG pictures.
//   headless_shot [--visit] <game folder> <out prefix> <frame>...
// Without --visit nobody touches the mouse (the title screen stays); with it, a scripted player starts a
// visit on frame 1 and clicks across the lanes every other frame until the bill (frame 3903 and on).
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "game_main.h"
#include "fixture.h"
#include "headless.h"

int main(int argc, char** argv) {
  int arg = 1;
  const bool visit = argc > 1 && std::strcmp(argv[1], "--visit") == 0;
  if (visit) ++arg;
  if (argc - arg < 3) {
    std::fprintf(stderr, "usage: %s [--visit] <game folder> <out prefix> <frame>...\n", argv[0]);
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
    if (fixture::SavePng(path, pixels, 640, 480)) ++saved;
    else std::fprintf(stderr, "cannot write %s\n", path.c_str());
  };
  headless::Reset(script);
  if (RunGame() != 0) return 1;
  return saved == static_cast<int>(frames.size()) ? 0 : 1;
}
