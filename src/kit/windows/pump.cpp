// The message pump. While the window is inactive or minimised the game stands still: the pump waits for
// messages (no CPU), with every voice paused by the window procedure.
#include "windows/win_backend.h"

namespace kit::win {
namespace {

// Handles every message waiting; false once WM_QUIT came.
bool DrainQueue() {
  MSG message;
  while (!Closed() && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) return false;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return true;
}

}  // namespace
}  // namespace kit::win

namespace kit {

int PumpMessages() {
  using namespace win;
  TendSound();
  if (!DrainQueue()) return -1;
  if (!Closed() && !Active()) {
    Log("window inactive: paused");
    while (!Closed() && !Active()) {
      // Activation by the taskbar or Alt+Tab arrives as sent messages, which a wait for posted messages
      // (GetMessage) handles inside without returning: wake for those as well, so the game resumes as soon
      // as the window is active, with or without input to it.
      MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
      if (!DrainQueue()) return -1;
    }
    if (!Closed()) Log("window active again: resumed");
  }
  return Closed() ? -1 : 0;
}

}  // namespace kit
