// The diagnostic log: "<ms since open>:<message>" lines ending CR LF, and no log where none can be written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "backend_support.h"
#include "fixture.h"

namespace {

namespace fs = std::filesystem;

// Runs each test inside a fresh empty folder, since the log always goes to the working directory.
class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    folder_ = fixture::MakeTempFolder("log_test_");
    ASSERT_FALSE(folder_.empty());
    fs::current_path(folder_);
  }
  void TearDown() override {
    kit::CloseLog();
    fs::current_path(previous_);
    fs::remove_all(folder_);
  }
  static std::string ReadWholeLog(const fs::path& file = "Log.txt") {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // The lines after the first, which names the log's folder.
  static std::string ReadLog() {
    const std::string whole = ReadWholeLog();
    const std::size_t end = whole.find("\r\n");
    return end == std::string::npos ? whole : whole.substr(end + 2);
  }
  const fs::path& folder() const { return folder_; }

 private:
  fs::path previous_, folder_;
};

TEST_F(LogTest, WritesTimedShiftJisLinesEndingCrLf) {
  kit::OpenLog(5000);
  kit::LogLine(5000, "start");
  kit::LogLine(5250, "\x82\xa8\x89\xef\x8c\x76");  // お会計, written as the bytes given
  // Written through at once: the lines are in the file before it is closed.
  EXPECT_EQ(ReadLog(), "0:start\r\n250:\x82\xa8\x89\xef\x8c\x76\r\n");
  kit::LogLine(65000, "");
  kit::CloseLog();
  kit::LogLine(70000, "after close");
  EXPECT_EQ(ReadLog(), "0:start\r\n250:\x82\xa8\x89\xef\x8c\x76\r\n60000:\r\n");
}

TEST_F(LogTest, TimesStayRightAcrossTheClocksWrap) {
  // The millisecond clock is 31 bits wide: after 0x7FFFFFFF comes 0.
  kit::OpenLog(0x7FFFFF00u);
  kit::LogLine(0x7FFFFFFFu, "before");
  kit::LogLine(0x00000010u, "after");
  EXPECT_EQ(ReadLog(), "255:before\r\n272:after\r\n");
}

TEST_F(LogTest, OpenStartsANewLogAndResetsTheTime) {
  std::ofstream("Log.txt", std::ios::binary) << "a much longer line from the previous run\r\n";
  kit::OpenLog(100);
  kit::CloseLog();
  EXPECT_EQ(ReadLog(), "");
  kit::OpenLog(200);
  kit::LogLine(200, "one");
  kit::OpenLog(900);
  kit::LogLine(1000, "two");
  EXPECT_EQ(ReadLog(), "100:two\r\n");
}

// A folder named Log.txt keeps the file out of a folder even for root, who ignores permissions (the real
// unwritable folders, a read-only mount, are the desktop test's): the log then goes to the next folder,
// and its first line says where it is and why the others did not take it.
TEST_F(LogTest, GoesToTheFirstFolderThatTakesItAndSaysWhy) {
  const fs::path program = folder() / "program", state = folder() / "state" / "netaporon";
  fs::create_directories(program);
  struct Case {
    const char* what;
    bool start_blocked, program_blocked, state_blocked;
    fs::path expected;  // Empty: no log anywhere.
    std::vector<std::string> first_line;  // Pieces the first line holds, in order.
  };
  const Case cases[] = {
      {"start folder", false, false, false, folder(), {"0:Log.txt in the start folder: "}},
      {"beside the program", true, false, false, program,
       {"0:Log.txt beside the program: ", "program (the start folder ", "cannot take it: Log.txt there is a folder)"}},
      {"state folder", true, true, false, state,
       {"0:Log.txt in the user's state folder: ", "netaporon (the start folder ", "; the program's folder ",
        "program cannot take it: Log.txt there is a folder)"}},
      {"nowhere", true, true, true, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder() / "Log.txt");
    fs::remove_all(program / "Log.txt");
    fs::remove_all(folder() / "state");
    if (c.start_blocked) fs::create_directory(folder() / "Log.txt");
    if (c.program_blocked) fs::create_directory(program / "Log.txt");
    if (c.state_blocked) std::ofstream(folder() / "state") << "a file where the state folder would be made";
    const std::u8string program_utf8 = program.u8string(), state_utf8 = state.u8string();
    kit::OpenLog(0, {std::string(program_utf8.begin(), program_utf8.end()), std::string(state_utf8.begin(), state_utf8.end())});
    kit::LogLine(5, "next");
    kit::CloseLog();
    for (const fs::path& other : {folder(), program, state}) {
      if (other != c.expected) EXPECT_FALSE(fs::is_regular_file(other / "Log.txt")) << other;
    }
    if (c.expected.empty()) continue;
    const std::string log = ReadWholeLog(c.expected / "Log.txt");
    const std::string first = log.substr(0, log.find("\r\n"));
    std::size_t at = 0;
    for (const std::string& piece : c.first_line) {
      at = first.find(piece, at);
      ASSERT_NE(at, std::string::npos) << "'" << piece << "' not in order in: " << first;
    }
    EXPECT_EQ(log.substr(first.size()), "\r\n5:next\r\n");
  }
}

TEST_F(LogTest, NoLogWhereTheFileCannotBeCreated) {
  // A folder named Log.txt blocks the file even for root, who ignores permissions.
  fs::create_directory("Log.txt");
  std::ofstream("Log.txt/keep") << "x";
  kit::OpenLog(0);
  kit::LogLine(10, "nowhere to go");
  kit::CloseLog();
  EXPECT_TRUE(fs::is_directory("Log.txt"));
  EXPECT_TRUE(fs::exists("Log.txt/keep"));
  kit::LogLine(20, "never opened");
}

}  // namespace
