// A small set of assets made by the tests themselves, and helpers to run the real game headless on them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "headless/headless.h"

namespace fixture {

// Writes 640 x 480 ARGB pixels (or any size) as a PNG; false on failure.
bool SavePng(const std::string& path, const std::uint32_t* pixels, int width, int height);
// Reads an image back as ARGB pixels as the kit decodes it (in an image without alpha, exact black comes
// back transparent); empty on failure.
std::vector<std::uint32_t> LoadPixels(const std::string& path, int* width, int* height);

// Writes a 24-bit BMP (no alpha; the pixels' alpha is dropped).
bool SaveBmp24(const std::string& path, const std::vector<std::uint32_t>& pixels, int width, int height);

// A new empty folder in the system's temporary folder, its name starting with `prefix`; empty on failure.
std::filesystem::path MakeTempFolder(const std::string& prefix);

// A fresh temporary folder holding img/ and sound/ with the eight fixture assets; the process's working
// directory moves into it for the object's life.
class AssetFolder {
 public:
  AssetFolder();
  ~AssetFolder();
  AssetFolder(const AssetFolder&) = delete;
  AssetFolder& operator=(const AssetFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

// The colour of each fixture effect tile, so tests can tell which tile was drawn last.
std::uint32_t EffectTileColour(int tile);
// The fixture salmon plate's colour at its centre.
constexpr std::uint32_t kSalmonCentre = 0xFFF08040u;

// The player of the golden visit and the screenshots: frame 1 starts a visit, then the cursor sweeps the
// lanes clicking every other frame until just before the bill (frame 3903 of that run).
headless::MouseSample ScriptedPlayer(int frame);

// A mouse script that clicks the left button at the given frames (pressed on that frame only).
std::function<headless::MouseSample(int)> ClickAt(std::vector<std::pair<int, headless::MouseSample>> clicks);

}  // namespace fixture
