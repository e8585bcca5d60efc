// Writing the receipt on a POSIX system: targets that cannot be written (devices, /proc, a full device, a
// file size limit) leave nothing behind, and saving from the bill shows the error box for each of them.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "fixture.h"
#include "kit.h"
#include "receipt.h"
#include "save_from_bill.h"
#include "visit.h"

namespace {

namespace fs = std::filesystem;
using kit::DialogResult;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void PutFile(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::set<std::string> Listing(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) names.insert(entry.path().string());
  return names;
}

// A file name longer than the dialog's 260-byte buffers.
const std::string kLongName = std::string(300, 'x') + ".txt";

class WriteWholeFileTest : public ::testing::Test {
 protected:
  fixture::AssetFolder folder;  // A fresh working folder.
  const fs::path dir = folder.path() / "out";
  void SetUp() override { fs::create_directory(dir); }
};

TEST_F(WriteWholeFileTest, CreatesOrReplacesWholeContents) {
  const fs::path target = dir / "r.txt";
  ASSERT_TRUE(kit::WriteWholeFile(target.c_str(), "first, longer contents"));
  EXPECT_EQ(ReadFile(target), "first, longer contents");
  ASSERT_TRUE(kit::WriteWholeFile(target.c_str(), "second"));
  EXPECT_EQ(ReadFile(target), "second");
  ASSERT_TRUE(kit::WriteWholeFile(target.c_str(), ""));
  EXPECT_TRUE(fs::exists(target));
  EXPECT_EQ(fs::file_size(target), 0u);
}

TEST_F(WriteWholeFileTest, TargetsThatCannotBeWrittenLeaveNothing) {
  PutFile(dir / "file.txt", "keep");
  fs::create_directory(dir / "folder.txt");
  const std::string targets[] = {(dir / "missing" / "r.txt").string(), (dir / "folder.txt").string(),
                                 (dir / "file.txt" / "r.txt").string(), "/proc/receipt.txt", "", "/dev/full"};
  const auto before = Listing(dir);
  for (const auto& target : targets) EXPECT_FALSE(kit::WriteWholeFile(target.c_str(), "receipt")) << target;
  EXPECT_FALSE(kit::WriteWholeFile(nullptr, "receipt"));
  EXPECT_EQ(Listing(dir), before);
  EXPECT_EQ(ReadFile(dir / "file.txt"), "keep");
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

// A write that stops part-way (here: the file size limit) takes back what it wrote: a new file is
// removed, an existing one is left empty rather than holding the first part of a receipt.
TEST_F(WriteWholeFileTest, WriteFailingPartWayLeavesNoPartialFile) {
  PutFile(dir / "old.txt", "an older, complete receipt");
  rlimit previous{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
  const auto previous_handler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = previous;
  small.rlim_cur = 100;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::string receipt = game::ReceiptText(12);  // Over 300 bytes: 100 are written, then EFBIG.
  const bool new_written = kit::WriteWholeFile((dir / "new.txt").c_str(), receipt);
  const bool old_written = kit::WriteWholeFile((dir / "old.txt").c_str(), receipt);
  setrlimit(RLIMIT_FSIZE, &previous);
  signal(SIGXFSZ, previous_handler);
  EXPECT_FALSE(new_written);
  EXPECT_FALSE(old_written);
  EXPECT_FALSE(fs::exists(dir / "new.txt"));
  ASSERT_TRUE(fs::exists(dir / "old.txt"));
  EXPECT_EQ(fs::file_size(dir / "old.txt"), 0u);
}

// A symbolic link whose target does not exist yet is followed and the target created (absolute,
// relative to the link's folder, through a chain); a failed write removes that new target, never the link.
TEST_F(WriteWholeFileTest, DanglingLinkIsFollowedAndTheLinkSurvivesAFailure) {
  fs::create_directory(dir / "sub");
  struct Case { fs::path link; fs::path points_to; fs::path target; };
  const Case cases[] = {
      {dir / "absolute.txt", dir / "sub" / "a.txt", dir / "sub" / "a.txt"},
      {dir / "relative.txt", "sub/b.txt", dir / "sub" / "b.txt"},
      {dir / "chain.txt", "absolute2.txt", dir / "sub" / "c.txt"},
  };
  fs::create_symlink(dir / "sub" / "c.txt", dir / "absolute2.txt");
  for (const auto& c : cases) {
    fs::create_symlink(c.points_to, c.link);
    EXPECT_TRUE(kit::WriteWholeFile(c.link.c_str(), "receipt")) << c.link;
    EXPECT_TRUE(fs::is_symlink(c.link)) << c.link;
    EXPECT_EQ(ReadFile(c.target), "receipt") << c.link;
  }

  fs::create_symlink(dir / "missing" / "d.txt", dir / "no_folder.txt");  // Nothing can be created there.
  EXPECT_FALSE(kit::WriteWholeFile((dir / "no_folder.txt").c_str(), "receipt"));
  EXPECT_TRUE(fs::is_symlink(dir / "no_folder.txt"));

  fs::create_symlink("sub/big.txt", dir / "big.txt");
  rlimit previous{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
  const auto previous_handler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = previous;
  small.rlim_cur = 100;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool written = kit::WriteWholeFile((dir / "big.txt").c_str(), game::ReceiptText(12));
  setrlimit(RLIMIT_FSIZE, &previous);
  signal(SIGXFSZ, previous_handler);
  EXPECT_FALSE(written);
  EXPECT_TRUE(fs::is_symlink(dir / "big.txt"));
  EXPECT_FALSE(fs::exists(dir / "sub" / "big.txt"));
}

TEST_F(SaveFromBillTest, EveryFailureShowsTheErrorBoxAndSavesNothing) {
  PutFile(dir / "file.txt", "not a folder");
  fs::create_directory(dir / "folder.txt");
  fs::create_symlink("/dev/full", dir / "full.txt");  // A write that fails: the device is always full.
  struct Case { const char* what; DialogResult result; std::string path; };
  const Case cases[] = {
      {"dialog failed", DialogResult::Failed, ""},
      {"missing folder", DialogResult::Chosen, (dir / "missing" / "bill.txt").string()},
      {"folder as target", DialogResult::Chosen, (dir / "folder.txt").string()},
      {"inside a file", DialogResult::Chosen, (dir / "file.txt" / "bill.txt").string()},
      {"unopenable", DialogResult::Chosen, "/proc/bill.txt"},
      {"write fails", DialogResult::Chosen, (dir / "full.txt").string()},
      {"too long to hold", DialogResult::Chosen, (dir / kLongName).string()},
  };
  const auto before = Listing(dir);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RightClicks({{c.result, c.path}});
    ASSERT_EQ(Record().error_boxes.size(), 1u);
    EXPECT_EQ(Record().error_boxes[0].text, kit::ShiftJis("エラーが発生しました"));
    EXPECT_EQ(Record().error_boxes[0].caption, kit::ShiftJis("エラー"));
    EXPECT_EQ(Listing(dir), before);
  }
  EXPECT_EQ(ReadFile(dir / "file.txt"), "not a folder");
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
  EXPECT_TRUE(fs::is_symlink(dir / "full.txt"));
  EXPECT_TRUE(fs::is_directory(dir / "folder.txt"));
}

}  // namespace
