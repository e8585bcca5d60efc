// What every backend's LoadSound takes, on the headless backend: fewer than one voice means one, not a
// refusal.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "fixture.h"
#include "headless/headless.h"
#include "kit.h"

namespace {

TEST(LoadSound, FewerThanOneVoiceMeansOne) {
  fixture::AssetFolder folder;
  headless::Reset({});
  const int asked[] = {0, -1, INT_MIN, 1, 3};
  std::vector<int> handles;
  for (const int voices : asked) {
    handles.push_back(kit::LoadSound("sound/se1.mp3", voices));
    EXPECT_GE(handles.back(), 1) << voices << " voices";
  }
  for (const int handle : handles) kit::PlaySound(handle, kit::PlayMode::Once, true);
  EXPECT_EQ(headless::GetRecord().sounds.size(), handles.size()) << "every sound plays";
  EXPECT_TRUE(headless::GetRecord().failed_sound_loads.empty());
}

}  // namespace
