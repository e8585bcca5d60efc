// A second launch brings the running copy back instead of doing nothing visible: its window, found by
// the game's window class, is restored when minimised and brought to the front. A program the player
// has just started may hand the foreground on, so Windows lets it take effect.
#include "windows/win_backend.h"

namespace kit::win {

void ShowFirstCopy(const std::wstring& class_name) {
  HWND first = FindWindowW(class_name.c_str(), nullptr);
  if (first == nullptr) return;
  if (IsIconic(first)) ShowWindow(first, SW_RESTORE);
  SetForegroundWindow(first);
}

}  // namespace kit::win
