// Writing the receipt on a POSIX system: an existing receipt is replaced whole or kept as it was, targets
// that are not plain files are written through in place, targets that cannot be written (devices, /proc, a
// full device, a file size limit) leave nothing behind, and saving from the bill shows the error box for
// each of them and logs why.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "backend_support.h"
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

// The user "nobody", whom root becomes to meet permissions it would otherwise pass.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

// Writes `bytes` to `path` from a child process without root's privileges (as "nobody" when running as
// root, as ourselves otherwise); whether the write succeeded, or -1 when the child could not drop them.
int WriteUnprivileged(const fs::path& path, const std::string& bytes) {
  const pid_t child = fork();
  if (child == 0) {
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(kNoGroup) != 0 || setuid(kNobody) != 0)) _exit(3);
    _exit(kit::WriteWholeFile(path.c_str(), bytes) ? 0 : 1);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) > 1) return -1;
  return WEXITSTATUS(status) == 0;
}

// Runs `write` with the file size limited to 100 bytes (SIGXFSZ ignored, so the write fails with EFBIG
// instead of ending the process).
template <typename Write>
auto WithFileSizeLimit(Write write) {
  rlimit previous{};
  EXPECT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
  const auto previous_handler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = previous;
  small.rlim_cur = 100;
  EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const auto result = write();
  setrlimit(RLIMIT_FSIZE, &previous);
  signal(SIGXFSZ, previous_handler);
  return result;
}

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
// removed, and an existing receipt keeps its old bytes; nothing else is left in the folder.
TEST_F(WriteWholeFileTest, WriteFailingPartWayLeavesNoPartialFile) {
  PutFile(dir / "old.txt", "an older, complete receipt");
  fs::permissions(dir / "old.txt", fs::perms(0640));
  const auto before = Listing(dir);
  const std::string receipt = game::ReceiptText(12);  // Over 300 bytes: 100 are written, then EFBIG.
  const bool new_written = WithFileSizeLimit([&] { return kit::WriteWholeFile((dir / "new.txt").c_str(), receipt); });
  const bool old_written = WithFileSizeLimit([&] { return kit::WriteWholeFile((dir / "old.txt").c_str(), receipt); });
  EXPECT_FALSE(new_written);
  EXPECT_FALSE(old_written);
  EXPECT_EQ(Listing(dir), before);
  EXPECT_EQ(ReadFile(dir / "old.txt"), "an older, complete receipt");
  EXPECT_EQ(fs::status(dir / "old.txt").permissions(), fs::perms(0640));
}

// Each kind of target, written with "new": a plain file is replaced whole (whoever has the old one open
// still reads it complete) keeping its mode and, as root, its owner; anything else is written in place.
TEST_F(WriteWholeFileTest, EachKindOfTargetIsWrittenAsItNeeds) {
  int held = -1;  // A descriptor the case keeps open on its target.
  struct Case {
    const char* what;
    std::function<fs::path(const fs::path& folder)> make;  // Prepares the folder; the path to write.
    std::function<void(const fs::path& folder)> check;     // After the write succeeded.
  };
  const bool root = geteuid() == 0;
  const Case cases[] = {
      {"a plain file: replaced, mode and owner kept",
       [&](const fs::path& f) {
         PutFile(f / "r.txt", "old");
         fs::permissions(f / "r.txt", fs::perms(0640));
         if (root) {
           EXPECT_EQ(chown((f / "r.txt").c_str(), kNobody, kNoGroup), 0);
         }
         held = open((f / "r.txt").c_str(), O_RDONLY | O_CLOEXEC);
         return f / "r.txt";
       },
       [&](const fs::path& f) {
         EXPECT_EQ(ReadFile(f / "r.txt"), "new");
         EXPECT_EQ(fs::status(f / "r.txt").permissions(), fs::perms(0640));
         struct stat info {};
         ASSERT_EQ(stat((f / "r.txt").c_str(), &info), 0);
         if (root) {
           EXPECT_EQ(info.st_uid, kNobody);
           EXPECT_EQ(info.st_gid, kNoGroup);
         }
         char old[8] = {};
         EXPECT_EQ(pread(held, old, sizeof old, 0), 3);
         EXPECT_STREQ(old, "old");
         EXPECT_EQ(Listing(f), (std::set<std::string>{(f / "r.txt").string()}));
       }},
      {"a new file: created",
       [](const fs::path& f) { return f / "r.txt"; },
       [](const fs::path& f) {
         EXPECT_EQ(ReadFile(f / "r.txt"), "new");
         EXPECT_EQ(Listing(f), (std::set<std::string>{(f / "r.txt").string()}));
       }},
      {"a symbolic link: written through to its target",
       [](const fs::path& f) {
         PutFile(f / "t.txt", "old");
         fs::create_symlink("t.txt", f / "l.txt");
         return f / "l.txt";
       },
       [](const fs::path& f) {
         EXPECT_TRUE(fs::is_symlink(f / "l.txt"));
         EXPECT_EQ(ReadFile(f / "t.txt"), "new");
         EXPECT_EQ(Listing(f).size(), 2u);
       }},
      {"a dangling link: its target created",
       [](const fs::path& f) {
         fs::create_symlink("t.txt", f / "l.txt");
         return f / "l.txt";
       },
       [](const fs::path& f) {
         EXPECT_TRUE(fs::is_symlink(f / "l.txt"));
         EXPECT_EQ(ReadFile(f / "t.txt"), "new");
         EXPECT_EQ(Listing(f).size(), 2u);
       }},
      {"a file with several links: kept linked",
       [](const fs::path& f) {
         PutFile(f / "r.txt", "old");
         fs::create_hard_link(f / "r.txt", f / "other.txt");
         return f / "r.txt";
       },
       [](const fs::path& f) {
         EXPECT_TRUE(fs::equivalent(f / "r.txt", f / "other.txt"));
         EXPECT_EQ(fs::hard_link_count(f / "r.txt"), 2u);
         EXPECT_EQ(ReadFile(f / "other.txt"), "new");
         EXPECT_EQ(Listing(f).size(), 2u);
       }},
      {"a pipe: written through",
       [&](const fs::path& f) {
         EXPECT_EQ(mkfifo((f / "p").c_str(), 0600), 0);
         held = open((f / "p").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);  // The reader it needs.
         return f / "p";
       },
       [&](const fs::path& f) {
         EXPECT_TRUE(fs::is_fifo(f / "p"));
         char got[8] = {};
         EXPECT_EQ(read(held, got, sizeof got), 3);
         EXPECT_STREQ(got, "new");
       }},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path f = dir / std::to_string(index++);
    fs::create_directory(f);
    const fs::path target = c.make(f);
    EXPECT_TRUE(kit::WriteWholeFile(target.c_str(), "new"));
    c.check(f);
    if (held >= 0) close(held);
    held = -1;
  }
}

// Without root's privileges: a folder that allows no new file still has its receipt written in place (as
// does another user's file in a folder whose sticky bit forbids replacing it), and a read-only file is
// refused however writable its folder is.
TEST_F(WriteWholeFileTest, PermissionsDecideBetweenReplacingAndWritingInPlace) {
  struct Case { const char* what; const char* folder; fs::perms folder_mode; fs::perms file_mode; bool written; };
  std::vector<Case> cases = {
      {"folder allows no new file", "closed", fs::perms(0555), fs::perms(0666), true},
      {"read-only file", "open", fs::perms(0777), fs::perms(0444), false},
  };
  // Only root can make a file of another user's to meet the sticky bit with.
  if (geteuid() == 0) cases.push_back({"another's file, sticky folder", "sticky", fs::perms(01777), fs::perms(0666), true});
  fs::permissions(folder.path(), fs::perms(0755));
  fs::permissions(dir, fs::perms(0755));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path f = dir / c.folder;
    fs::create_directory(f);
    PutFile(f / "r.txt", "old");
    fs::permissions(f / "r.txt", c.file_mode);
    fs::permissions(f, c.folder_mode);
    const auto before = Listing(f);
    struct stat old_info {};
    ASSERT_EQ(stat((f / "r.txt").c_str(), &old_info), 0);
    EXPECT_EQ(WriteUnprivileged(f / "r.txt", "new"), c.written ? 1 : 0);
    EXPECT_EQ(ReadFile(f / "r.txt"), c.written ? "new" : "old");
    struct stat info {};
    ASSERT_EQ(stat((f / "r.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_ino, old_info.st_ino);  // The same file, written in place (or not at all).
    EXPECT_EQ(info.st_uid, old_info.st_uid);
    EXPECT_EQ(Listing(f), before);
    fs::permissions(f, fs::perms(0755));
  }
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
  const bool written =
      WithFileSizeLimit([&] { return kit::WriteWholeFile((dir / "big.txt").c_str(), game::ReceiptText(12)); });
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

// The error box says only that something went wrong; the log says what and why, in the system's words.
TEST_F(SaveFromBillTest, AFailedSaveIsLoggedWithThePathAndTheReason) {
  fs::create_directory(dir / "folder.txt");
  fs::create_symlink("/dev/full", dir / "full.txt");  // A write that fails: the device is always full.
  struct Case { const char* what; std::string path; const char* reason; };
  const Case cases[] = {
      {"missing folder", (dir / "missing" / "bill.txt").string(), "No such file or directory"},
      {"folder as target", (dir / "folder.txt").string(), "Is a directory"},
      {"write fails", (dir / "full.txt").string(), "No space left on device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    kit::OpenLog(0);
    RightClicks({{DialogResult::Chosen, c.path}});
    kit::CloseLog();
    EXPECT_EQ(Record().error_boxes.size(), 1u);
    std::istringstream log(ReadFile("Log.txt"));
    int lines_with_both = 0;
    for (std::string line; std::getline(log, line);)
      lines_with_both += line.find(c.path) != std::string::npos && line.find(c.reason) != std::string::npos;
    EXPECT_EQ(lines_with_both, 1) << ReadFile("Log.txt");
  }
}

}  // namespace
