// A scripted visit with a fixed seed on the fixture assets, compared frame by frame with committed pictures.
// NETAPORON_UPDATE_GOLDEN=1 rewrites the pictures instead (tools/update_golden.sh); look at them before committing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "fixture.h"
#include "game_main.h"
#include "kit.h"

namespace {

// Runs the whole game on the headless backend with scripted mouse input and copies four chosen
// frames as they are presented. After the run the copies are either saved as PNG pictures or
// compared with the saved ones pixel by pixel. The run has to end first, because the loop over the
// pictures reads the map that the callback filled.
TEST(Golden, ScriptedVisitReplaysByteForByte) {
  fixture::AssetFolder folder;
  const std::map<int, std::string> wanted = {{0, "title"}, {3500, "playing"}, {3700, "closing"}, {3903, "bill"}};
  std::map<int, std::vector<std::uint32_t>> frames;
  headless::Script script;
  script.seed = 20261213;
  // Frames count from 0, so a run of 3904 ends on frame 3903, the last one wanted.
  script.frames = 3904;
  script.mouse = fixture::ScriptedPlayer;
  script.on_present = [&](int frame, const std::uint32_t* pixels) {
    if (wanted.count(frame)) frames[frame].assign(pixels, pixels + 640 * 480);
  };
  headless::Reset(script);
  ASSERT_EQ(RunGame(), 0);
  ASSERT_EQ(frames.size(), wanted.size());

  const bool update = std::getenv("NETAPORON_UPDATE_GOLDEN") != nullptr;
  for (const auto& [frame, name] : wanted) {
    const std::string path = std::string(GOLDEN_DIR) + "/" + name + ".png";
    if (update) {
      ASSERT_TRUE(fixture::SavePng(path, frames[frame].data(), 640, 480)) << path;
      continue;
    }
    int width = 0, height = 0;
    const auto golden = fixture::LoadPixels(path, &width, &height);
    // The size must match before the loop, which indexes the captured frame by the golden's pixel
    // count.
    ASSERT_EQ(width, 640) << path;
    ASSERT_EQ(height, 480) << path;
    int differing = 0;
    for (std::size_t i = 0; i < golden.size(); ++i) differing += golden[i] != frames[frame][i];
    EXPECT_EQ(differing, 0) << name << ": " << differing << " pixels differ from " << path;
  }
}

}  // namespace
