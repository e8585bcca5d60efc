// The message pump. While the window is inactive or minimised the game stands still: the pump blocks in
// GetMessage (no CPU), with every voice paused by the window procedure.
#include "win_backend.h"

namespace kit {

int PumpMessages() {
  using namespace win;
  MSG message;
  while (!Closed() && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) return -1;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  if (!Closed() && !Active()) {
    Log("window inactive: paused");
    while (!Closed() && !Active()) {
      const BOOL got = GetMessageW(&message, nullptr, 0, 0);
      if (got == 0) return -1;  // WM_QUIT
      if (got < 0) {
        ::Sleep(10);  // The queue failed: do not spin.
        continue;
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (!Closed()) Log("window active again: resumed");
  }
  return Closed() ? -1 : 0;
}

}  // namespace kit
