// Starting and ending the run: the single-instance mutex, the log, timer resolution, the window, audio,
// and the display kept awake.
#include "asset_folder.h"
#include "windows/win_backend.h"

namespace kit::win {
namespace {

std::string caption_sjis;
HANDLE instance_mutex = nullptr;
bool timer_raised = false;

// One copy per user session: a named mutex in the session's namespace, named after the caption.
bool TakeInstanceMutex(const std::wstring& caption) {
  const std::wstring name = L"Local\\netaporon-" + caption;
  instance_mutex = CreateMutexW(nullptr, FALSE, name.c_str());
  if (instance_mutex != nullptr && GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(instance_mutex);
    instance_mutex = nullptr;
    return false;
  }
  return true;  // A mutex that cannot be made at all does not keep the game from running.
}

void ReleaseInstanceMutex() {
  if (instance_mutex != nullptr) CloseHandle(instance_mutex);
  instance_mutex = nullptr;
}

void RestoreSystem() {
  // ES_CONTINUOUS alone drops the request; the system also drops it by itself if the game dies.
  SetThreadExecutionState(ES_CONTINUOUS);
  if (timer_raised) timeEndPeriod(1);
  timer_raised = false;
}

int Fail(const char* message) {
  Log(message);
  CloseWindow();
  RestoreSystem();
  CloseLog();
  ReleaseInstanceMutex();
  return -1;
}

}  // namespace
}  // namespace kit::win

namespace kit {

// The kit only ever runs in a window; the request is accepted and changes nothing.
void SetWindowedMode(bool /*windowed*/) {}

void SetWindowCaption(const char* sjis) { win::caption_sjis = sjis != nullptr ? sjis : ""; }

int Initialise() {
  using namespace win;
  const std::wstring caption = WideFromShiftJis(caption_sjis);
  // The mutex comes first, so a second copy leaves at once and never recreates the first one's log.
  if (!TakeInstanceMutex(caption)) {
    ShowFirstCopy(WindowClassName(caption));
    return -1;
  }
  timer_raised = timeBeginPeriod(1) == TIMERR_NOERROR;
  OpenLog(std::uint32_t(ReadClock()), {ProgramFolder(), StateFolder()});
  SetLogClock([] { return std::uint32_t(ReadClock()); });
  if (instance_mutex == nullptr) Log("instance mutex unavailable: not guarding against a second copy");
  SeedRandom(std::uint32_t(ReadClock()));
  ResetWindowState();
  ForgetButtons();
  if (!OpenWindow(caption)) return Fail("window could not be set up");
  // The display stays on (no screen saver, no blanking) while the game runs; the system's own sleep is
  // left alone (no ES_SYSTEM_REQUIRED), so a PC left on the bill still sleeps when its owner says so.
  SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED);
  OpenAudio();
  StartFrameTimes();
  const std::string line = "initialised: Win32 window at scale " + std::to_string(Scale());
  Log(line.c_str());
  const std::string program_folder = ProgramFolder();
  if (!ChooseAssetFolder(program_folder, [] { return std::uint32_t(ReadClock()); }))
    ShowErrorBox(MainWindow(), NoAssetFoldersText(program_folder, LogPath()).c_str(),
                 ShiftJis(kNoAssetFoldersCaptionUtf8).c_str());
  return 0;
}

void ShutDown() {
  using namespace win;
  FinishFrameTimes();
  CloseAudio();
  ReleaseImages();
  ForgetAssetFolder();
  CloseWindow();
  RestoreSystem();
  Log("shut down");
  CloseLog();
  ReleaseInstanceMutex();
}

}  // namespace kit
