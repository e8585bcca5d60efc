// Saving from the bill: test-built games at the bill, right clicks through the real frame function, the
// headless backend's scripted dialog and recorded boxes.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <utility>
#include <vector>

#include "fixture.h"
#include "game_state.h"
#include "headless/headless.h"
#include "kit.h"
#include "visit.h"

class SaveFromBillTest : public ::testing::Test {
 protected:
  fixture::AssetFolder folder;
  const std::filesystem::path dir = folder.path() / "out";
  game::GameState game;

  void SetUp() override {
    std::filesystem::create_directory(dir);
    game.state = game::Screen::Checkout;
    game.PlatesTaken = 12;
  }
  // Starts the backend with these dialog answers, then right-clicks the bill once per answer.
  void RightClicks(std::vector<headless::DialogAnswer> answers, int clicks = -1) {
    headless::Script script;
    script.dialogs = std::move(answers);
    if (clicks < 0) clicks = static_cast<int>(script.dialogs.size());
    headless::Reset(std::move(script));
    ASSERT_EQ(kit::Initialise(), 0);
    for (int i = 0; i < clicks; ++i) game::RunOneFrame(game, {false, true, 0, 0});
  }
  static const headless::Record& Record() { return headless::GetRecord(); }
};
