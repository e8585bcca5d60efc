// Started where neither the start folder nor the program's folder holds img/ and sound/, the game says so
// once, in the platform's message box, and runs on; an asset missing from folders that are there is the
// log's business only.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "backend_support.h"
#include "fixture.h"
#include "game_main.h"
#include "kit.h"

namespace {

namespace fs = std::filesystem;

std::string Utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

TEST(NoAssetFolders, TheBoxIsShownOnceOnlyWhenNeitherFolderHoldsThem) {
  const fixture::AssetFolder assets;  // img/ and sound/ with every asset; the working folder for now.
  const fs::path empty = fixture::MakeTempFolder("no_assets_");
  const fs::path partial_parent = fixture::MakeTempFolder("one_missing_");
  ASSERT_FALSE(empty.empty() || partial_parent.empty());
  const fs::path partial = partial_parent / "start";
  fs::copy(assets.path(), partial, fs::copy_options::recursive);
  fs::remove(partial / "img" / "salmon.png");

  struct Case {
    const char* what;
    fs::path start, program;
    bool box;
  };
  const Case cases[] = {
      {"no folders anywhere", empty, empty / "bin", true},
      {"folders in the program's folder", empty, assets.path(), false},
      {"one asset missing", partial, empty, false},
      {"folders in the start folder", assets.path(), empty, false},
  };
  fs::create_directory(empty / "bin");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::current_path(c.start);
    kit::OpenLog(0);
    headless::Script script;
    script.frames = 3;
    script.program_folder = Utf8(c.program);
    headless::Reset(script);
    EXPECT_EQ(RunGame(), 0);
    const std::string log_path = kit::LogPath();
    kit::CloseLog();
    const auto& record = headless::GetRecord();
    EXPECT_EQ(record.frames_presented, 3);  // The game runs on after the box.
    ASSERT_EQ(record.error_boxes.size(), c.box ? 1u : 0u);
    if (!c.box) continue;
    const auto& box = record.error_boxes[0];
    EXPECT_EQ(box.frame, 0);  // At start, before the first frame.
    // Both folders looked in and the log's place, in either language's half.
    const std::string text = box.text;
    for (const std::string& part : {Utf8(fs::canonical(c.start)), Utf8(c.program), log_path}) {
      const std::size_t first = text.find(part);
      ASSERT_NE(first, std::string::npos) << part << " not in: " << text;
      EXPECT_NE(text.find(part, first + part.size()), std::string::npos) << part << " only once in: " << text;
    }
    EXPECT_NE(text.find("img"), std::string::npos);
    EXPECT_NE(text.find(kit::ShiftJis("見つかりません")), std::string::npos);
    EXPECT_NE(text.find("were not found"), std::string::npos);
  }
  fs::current_path(assets.path());  // The fixture takes the working folder back from here.
  fs::remove_all(empty);
  fs::remove_all(partial_parent);
}

}  // namespace
