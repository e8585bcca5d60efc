// The real game, headless, on a copy of the shipped assets with some of them broken: it starts, plays a
// whole scripted visit and shows the bill, and a broken image draws nothing, frame for frame as if the
// file were not there. VisitRun it in the sanitizer build too: no crash, no leak.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "fixture.h"
#include "game_main.h"
#include "headless/headless.h"
#include "kit.h"

namespace {

namespace fs = std::filesystem;

// The scripted player starts a visit on frame 1 and sweeps the lanes clicking; the bill is up from frame
// 3903, and stays for the rest of the run.
constexpr int kFirstBillFrame = 3903;
constexpr int kFrames = kFirstBillFrame + 27;
constexpr int kSampleEvery = 50;
constexpr int kJingle = 3;  // Sound handles in load order: music, take, jingle.

const char* const kImages[] = {"img/salmon.png", "img/lane.png", "img/Logo.bmp", "img/close.bmp", "img/Effect.bmp"};
const char* const kSounds[] = {"sound/bgm.mp3", "sound/se1.mp3", "sound/se2.mp3"};

// A copy of the shipped assets in a fresh folder that is the working directory for the object's life.
class ShippedAssets {
 public:
  ShippedAssets() {
    char pattern[] = "/tmp/netaporon-broken-XXXXXX";
    path_ = mkdtemp(pattern);
    fs::copy(fs::path(SOURCE_DIR) / "assets", path_, fs::copy_options::recursive);
    previous_ = fs::current_path();
    fs::current_path(path_);
  }
  ~ShippedAssets() {
    std::error_code ignored;
    fs::current_path(previous_, ignored);
    fs::remove_all(path_, ignored);
  }
  ShippedAssets(const ShippedAssets&) = delete;
  ShippedAssets& operator=(const ShippedAssets&) = delete;

 private:
  fs::path path_, previous_;
};

struct VisitRun {
  int result = 0;
  headless::Record record;
  std::vector<std::uint64_t> samples;  // Every 50th frame and the last.
  std::vector<bool> bill_text;         // The last frame's pure white pixels where the bill's lines stand.
};

VisitRun PlayOneVisit() {
  VisitRun run;
  headless::Script script;
  script.frames = kFrames;
  script.mouse = fixture::ScriptedPlayer;
  script.on_present = [&run](int frame, const std::uint32_t* pixels) {
    if (frame % kSampleEvery == 0 || frame == kFrames - 1) run.samples.push_back(headless::HashCanvas(pixels));
    if (frame != kFrames - 1) return;
    // The bill dims everything behind it to half, so only its text is pure white there.
    for (int y = 0; y < 128; ++y)
      for (int x = 0; x < 320; ++x) run.bill_text.push_back(pixels[y * kit::kScreenWidth + x] == 0xFFFFFFFFu);
  };
  headless::Reset(script);
  run.result = RunGame();
  run.record = headless::GetRecord();
  return run;
}

std::string ReadAll(const std::string& path) {
  std::string bytes;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
    std::fclose(f);
  }
  return bytes;
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

void Put(std::string& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(v >> (8 * i));
}

// ---- The ways a file gets broken.

void Truncate(const std::string& path) { fs::resize_file(path, fs::file_size(path) / 2); }

void RandomBytes(const std::string& path) {
  std::mt19937 generator(static_cast<std::uint32_t>(std::hash<std::string>{}(path)));
  std::string bytes(fs::file_size(path), '\0');
  for (char& b : bytes) b = static_cast<char>(generator());
  WriteAll(path, bytes);
}

// A well-formed PNG header claiming 100000 x 100000 pixels, with a little data and an end.
void HugePng(const std::string& path) {
  std::string bytes = ReadAll(path);
  ASSERT_GE(bytes.size(), 24u);
  for (int i = 0; i < 2; ++i) bytes.replace(16 + 4 * i, 4, std::string("\x00\x01\x86\xA0", 4));  // 100000
  WriteAll(path, bytes);
}

// The same picture re-encoded as an 8-bit RLE bitmap (runs of one palette index, row by row, bottom up).
void RleBmp(const std::string& path) {
  int width = 0, height = 0;
  const std::vector<std::uint32_t> pixels = fixture::LoadPixels(path, &width, &height);
  ASSERT_FALSE(pixels.empty()) << path;
  std::map<std::uint32_t, int> palette;
  for (const std::uint32_t p : pixels) palette.emplace(p & 0xFFFFFFu, 0);
  ASSERT_LE(palette.size(), 256u) << path;
  std::string colours;
  int index = 0;
  for (auto& [rgb, i] : palette) i = index++, Put(colours, rgb, 4);
  std::string data;
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width;) {
      const int i = palette[pixels[y * width + x] & 0xFFFFFFu];
      int run = 1;
      while (x + run < width && run < 255 && palette[pixels[y * width + x + run] & 0xFFFFFFu] == i) ++run;
      data += static_cast<char>(run), data += static_cast<char>(i);
      x += run;
    }
    data += std::string("\0\0", 2);  // End of line.
  }
  data += std::string("\0\1", 2);  // End of bitmap.
  const auto offset = static_cast<std::uint32_t>(14 + 40 + colours.size());
  std::string bmp = "BM";
  Put(bmp, offset + static_cast<std::uint32_t>(data.size()), 4);
  Put(bmp, 0, 4);
  Put(bmp, offset, 4);
  for (const std::uint32_t field : {40u, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)}) Put(bmp, field, 4);
  Put(bmp, 1, 2), Put(bmp, 8, 2);
  Put(bmp, 1, 4);  // BI_RLE8
  Put(bmp, static_cast<std::uint32_t>(data.size()), 4);
  Put(bmp, 2835, 4), Put(bmp, 2835, 4);
  Put(bmp, static_cast<std::uint32_t>(palette.size()), 4), Put(bmp, 0, 4);
  WriteAll(path, bmp + colours + data);
}

// 56 bytes: an 8192 x 8192 bitmap marked 32 bits per pixel and RLE8, holding only the end-of-bitmap code.
void RleAtWrongDepth(const std::string& path) {
  std::string bmp = "BM";
  Put(bmp, 56, 4), Put(bmp, 0, 4), Put(bmp, 54, 4);
  Put(bmp, 40, 4), Put(bmp, 8192, 4), Put(bmp, 8192, 4), Put(bmp, 1, 2), Put(bmp, 32, 2);
  Put(bmp, 1, 4);  // BI_RLE8
  Put(bmp, 2, 4), Put(bmp, 2835, 4), Put(bmp, 2835, 4), Put(bmp, 0, 4), Put(bmp, 0, 4);
  WriteAll(path, bmp + std::string("\0\1", 2));
}

// An ID3v2 tag with one title frame, and no audio after it.
void Id3Only(const std::string& path) {
  std::string frame = "TIT2";
  frame += std::string("\0\0\0\x06\0\0\0", 7) + "title";
  std::string tag("ID3\x03\0\0\0\0\0", 9);
  tag += static_cast<char>(frame.size());
  WriteAll(path, tag + frame);
}

// A valid bitmap smaller than one 64 x 48 tile.
void SmallerThanATile(const std::string& path) {
  ASSERT_TRUE(fixture::SaveBmp24(path, std::vector<std::uint32_t>(32 * 24, 0xFFFF8000u), 32, 24));
}

void Remove(const std::string& path) { fs::remove(path); }

// One run per way the shipped assets are laid out, computed once per test program.
const VisitRun& Reference(const std::string& missing) {
  static std::map<std::string, VisitRun> runs;
  auto found = runs.find(missing);
  if (found == runs.end()) {
    ShippedAssets assets;
    if (!missing.empty()) Remove(missing);
    found = runs.emplace(missing, PlayOneVisit()).first;
  }
  return found->second;
}
const VisitRun& Intact() { return Reference(""); }

void ExpectWholeVisitAndBill(const VisitRun& run, const std::string& what) {
  EXPECT_EQ(run.result, 0) << what;
  EXPECT_EQ(run.record.frames_presented, kFrames) << what;
  EXPECT_TRUE(run.record.shut_down) << what;
  EXPECT_TRUE(run.bill_text == Intact().bill_text) << what << ": the bill's lines differ";
}

TEST(BrokenAssets, ShippedAssetsPlayAVisitAndEveryImageShows) {
  const VisitRun& intact = Intact();
  ASSERT_EQ(intact.result, 0);
  EXPECT_EQ(intact.record.sound_paths.size(), 3u);
  bool jingle_on_bill = false;
  for (const auto& e : intact.record.sounds)
    jingle_on_bill |= e.op == headless::SoundEvent::Op::Play && e.handle == kJingle && e.frame == kFirstBillFrame;
  EXPECT_TRUE(jingle_on_bill);
  EXPECT_GT(std::count(intact.bill_text.begin(), intact.bill_text.end(), true), 500);
  // Each image leaves its mark on the sampled frames, so "the same frames as without it" proves it drew nothing.
  for (const char* image : kImages) EXPECT_NE(Reference(image).samples, intact.samples) << image;
}

TEST(BrokenAssets, NoAssetsAtAll) {
  VisitRun run;
  {
    ShippedAssets assets;
    fs::remove_all("img");
    fs::remove_all("sound");
    run = PlayOneVisit();
  }
  ExpectWholeVisitAndBill(run, "no assets");
  EXPECT_EQ(run.record.failed_sound_loads.size(), 3u);
  EXPECT_TRUE(run.record.sounds.empty());
}

TEST(BrokenAssets, EachBrokenFile) {
  enum class Expect { DrawsNothing, AsBefore };
  struct Case {
    const char* file;
    const char* how;
    std::function<void(const std::string&)> breakage;
    Expect expect;
  };
  std::vector<Case> cases;
  for (const char* image : kImages) {
    cases.push_back({image, "truncated", Truncate, Expect::DrawsNothing});
    cases.push_back({image, "random bytes", RandomBytes, Expect::DrawsNothing});
  }
  for (const char* sound : kSounds) {
    cases.push_back({sound, "truncated", Truncate, Expect::AsBefore});
    cases.push_back({sound, "random bytes", RandomBytes, Expect::AsBefore});
  }
  cases.push_back({"img/lane.png", "claiming 100000 x 100000", HugePng, Expect::DrawsNothing});
  // RLE8 is a bitmap encoding SDL reads: the picture comes out exactly as the uncompressed file.
  cases.push_back({"img/Logo.bmp", "RLE8-compressed", RleBmp, Expect::AsBefore});
  cases.push_back({"img/close.bmp", "RLE8-compressed", RleBmp, Expect::AsBefore});
  cases.push_back({"img/Logo.bmp", "RLE8 marked 32-bit, 8192 x 8192", RleAtWrongDepth, Expect::DrawsNothing});
  cases.push_back({"sound/se1.mp3", "an ID3 tag only", Id3Only, Expect::AsBefore});
  cases.push_back({"img/Effect.bmp", "smaller than one tile", SmallerThanATile, Expect::DrawsNothing});

  for (const Case& c : cases) {
    const std::string what = std::string(c.file) + " " + c.how;
    VisitRun run;
    {
      ShippedAssets assets;
      c.breakage(c.file);
      run = PlayOneVisit();
    }
    ExpectWholeVisitAndBill(run, what);
    const VisitRun& expected = c.expect == Expect::DrawsNothing ? Reference(c.file) : Intact();
    EXPECT_EQ(run.samples, expected.samples) << what;
    // The headless backend only checks that a sound file is readable, so every sound still "plays".
    EXPECT_EQ(run.record.sounds, Intact().record.sounds) << what;
  }
}

}  // namespace
