// The diagnostic log: "<ms since open>:<message>" lines ending CR LF, and no log where none can be written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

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
  static std::string ReadLog() {
    std::ifstream in("Log.txt", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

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
