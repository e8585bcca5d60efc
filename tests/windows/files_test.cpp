// Writing the receipt on Windows (run under Wine): an existing receipt is replaced whole keeping its
// attributes, a file with several links is written in place, and a file another program holds open
// without sharing is refused with its old bytes kept; every failure is logged with the system's reason.
#include <windows.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

#include "backend_support.h"
#include "fixture.h"
#include "kit.h"

namespace {

namespace fs = std::filesystem;

std::string Utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void PutFile(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::set<fs::path> Listing(const fs::path& folder) {
  std::set<fs::path> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

// The system's own sentence for an error, as UTF-8 without its line break (Wine words them its own way).
std::string SystemText(DWORD error) {
  wchar_t text[512] = {};
  DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                                DWORD(std::size(text)), nullptr);
  while (length > 0 && (text[length - 1] == L'\r' || text[length - 1] == L'\n' || text[length - 1] == L' ')) --length;
  return Utf8(fs::path(std::wstring(text, length)));
}

// How many names the file has (the C runtime's stat always says one).
DWORD LinkCount(const fs::path& path) {
  HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = file != INVALID_HANDLE_VALUE && GetFileInformationByHandle(file, &info);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  return known ? info.nNumberOfLinks : 0;
}

class WindowsFilesTest : public ::testing::Test {
 protected:
  fixture::AssetFolder folder;  // A fresh working folder: the log goes there.
  const fs::path dir = folder.path() / "out";
  void SetUp() override { fs::create_directory(dir); }
  // The log lines naming `path` and giving `reason`.
  static int LoggedLines(const std::string& path, const std::string& reason) {
    std::istringstream log(ReadFile("Log.txt"));
    int lines = 0;
    for (std::string line; std::getline(log, line);)
      lines += line.find(path) != std::string::npos && line.find("(" + reason + ")") != std::string::npos;
    return lines;
  }
};

TEST_F(WindowsFilesTest, APlainFileIsReplacedKeepingItsAttributes) {
  const fs::path target = dir / "r.txt";
  PutFile(target, "an older, longer receipt");
  ASSERT_TRUE(SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  ASSERT_TRUE(kit::WriteWholeFile(Utf8(target).c_str(), "new"));
  EXPECT_EQ(ReadFile(target), "new");
  EXPECT_EQ(GetFileAttributesW(target.c_str()) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY),
            DWORD(FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ(Listing(dir), (std::set<fs::path>{"r.txt"}));
}

TEST_F(WindowsFilesTest, AFileWithSeveralLinksIsWrittenInPlace) {
  PutFile(dir / "r.txt", "old");
  ASSERT_TRUE(CreateHardLinkW((dir / "other.txt").c_str(), (dir / "r.txt").c_str(), nullptr));
  ASSERT_TRUE(kit::WriteWholeFile(Utf8(dir / "r.txt").c_str(), "new"));
  EXPECT_EQ(ReadFile(dir / "other.txt"), "new");
  EXPECT_EQ(LinkCount(dir / "r.txt"), 2u);
  EXPECT_EQ(Listing(dir), (std::set<fs::path>{"r.txt", "other.txt"}));
}

// Another program holds the receipt open without sharing: saving fails, the log says why, and once the
// other program lets go the old receipt is there as it was, with nothing left beside it.
TEST_F(WindowsFilesTest, AFileHeldWithoutSharingIsRefusedAndKept) {
  const fs::path target = dir / "held.txt";
  PutFile(target, "an older, complete receipt");
  kit::OpenLog(0);
  HANDLE holder = CreateFileW(target.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  const bool written = kit::WriteWholeFile(Utf8(target).c_str(), "new");
  CloseHandle(holder);
  kit::CloseLog();
  EXPECT_FALSE(written);
  EXPECT_EQ(ReadFile(target), "an older, complete receipt");
  EXPECT_EQ(Listing(dir), (std::set<fs::path>{"held.txt"}));
  EXPECT_EQ(LoggedLines(Utf8(target), SystemText(ERROR_SHARING_VIOLATION)), 1) << ReadFile("Log.txt");
  ASSERT_TRUE(kit::WriteWholeFile(Utf8(target).c_str(), "new"));  // Once let go, it is replaced.
  EXPECT_EQ(ReadFile(target), "new");
}

TEST_F(WindowsFilesTest, AFailureIsLoggedWithThePathAndTheSystemsReason) {
  const std::string target = Utf8(dir / "missing" / "r.txt");
  kit::OpenLog(0);
  EXPECT_FALSE(kit::WriteWholeFile(target.c_str(), "new"));
  kit::CloseLog();
  EXPECT_EQ(LoggedLines(target, SystemText(ERROR_PATH_NOT_FOUND)), 1) << ReadFile("Log.txt");
}

}  // namespace
