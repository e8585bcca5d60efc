// Starting and ending the run: the single-instance lock, the log, the window, audio and desktop effects.
#include <string>

#include "asset_folder.h"
#include "backend_support.h"
#include "kit.h"
#include "sdl/sdl_backend.h"

namespace kit::sdl {
namespace {

std::string caption_sjis;
bool video_started = false;

// With no display SDL falls back to drivers that draw nowhere; those count only when asked for by name.
bool IsRealDisplay() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr) return false;
  const std::string name = driver;
  if (name != "offscreen" && name != "dummy" && name != "evdev") return true;
  const char* wanted = SDL_getenv("SDL_VIDEODRIVER");
  return wanted != nullptr && name == wanted;
}

int Fail(const char* message) {
  Log(message);
  CloseWindow();
  if (video_started) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  video_started = false;
  SDL_Quit();
  CloseLog();
  ReleaseInstanceLock();
  return -1;
}

}  // namespace

}  // namespace kit::sdl

namespace kit {

// The kit only ever runs in a window; the request is accepted and changes nothing.
void SetWindowedMode(bool /*windowed*/) {}

void SetWindowCaption(const char* sjis) { sdl::caption_sjis = sjis != nullptr ? sjis : ""; }

int Initialise() {
  using namespace sdl;
  const std::string caption = Utf8(caption_sjis);
  // The lock comes first, so a second copy leaves at once and never recreates the first one's log.
  const LockResult lock = TakeInstanceLock(caption);
  if (lock == LockResult::HeldElsewhere) {
    ShowFirstCopy(caption);
    return -1;
  }

  OpenLog(std::uint32_t(ReadClock()), {ProgramFolder(), StateFolder()});
  SetLogClock([] { return std::uint32_t(ReadClock()); });
  if (lock == LockResult::Unavailable) Log("instance lock unavailable: not guarding against a second copy");
  SeedRandom(std::uint32_t(ReadClock()));
  ResetWindowState();
  ForgetButtons();

  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return Fail("no display");
  video_started = true;
  if (!IsRealDisplay()) return Fail("no display");
  if (!OpenWindow(caption)) return Fail("window or renderer could not be set up");
  NoteWindowForSecondCopy();
  ApplyDesktopEffects();
  OpenAudio();
  StartFrameTimes();

  SDL_RendererInfo info{};
  std::string shown_by = "window surface (frames paced by the kit)";
  if (TheRenderer() != nullptr && SDL_GetRendererInfo(TheRenderer(), &info) == 0) {
    shown_by = std::string("renderer ") + info.name +
               (info.flags & SDL_RENDERER_SOFTWARE ? " (frames paced by the kit)" : "");
  }
  Log((std::string("initialised: video ") + SDL_GetCurrentVideoDriver() + ", " + shown_by).c_str());
  const std::string program_folder = ProgramFolder();
  if (!ChooseAssetFolder(program_folder, [] { return std::uint32_t(ReadClock()); }))
    ShowErrorBox(MainWindow(), NoAssetFoldersText(program_folder, LogPath()).c_str(),
                 ShiftJis(kNoAssetFoldersCaptionUtf8).c_str());
  return 0;
}

void ShutDown() {
  using namespace sdl;
  FinishFrameTimes();
  CloseAudio();
  ReleaseImages();
  ForgetAssetFolder();
  RestoreDesktopEffects();
  CloseWindow();
  if (video_started) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  video_started = false;
  SDL_Quit();
  Log("shut down");
  CloseLog();
  ForgetWindowNote();
  ReleaseInstanceLock();
}

}  // namespace kit
