// The save dialog and the error box: the system's own, owned by the game window and modal — the frame
// loop stands still until they close. The kit's path buffers hold UTF-8, converted at the W calls, so
// any user or folder name works.

#include <algorithm>

#include "dialog_placement.h"
#include "save_path.h"
#include "windows/win_backend.h"

#include <commdlg.h>
#include <shlobj.h>

namespace kit::win {
namespace {

// Longer than any path the caller's buffers can hold, so a long choice is seen whole and refused,
// never cut.
constexpr DWORD kWidePathChars = 32768;

std::wstring DocumentsFolder() {
  wchar_t folder[MAX_PATH] = {};
  if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, folder))) return folder;
  return {};
}

std::string Text(const char* sjis) { return sjis != nullptr ? sjis : ""; }

Rect RectOf(const RECT& r) { return {r.left, r.top, r.right - r.left, r.bottom - r.top}; }

// Places the first window this thread activates while it lives (the system's dialog, already sized for
// the monitor's DPI) centred on the game window and inside the work area of the game's monitor: left
// alone, the save dialog opens at the game's top-left corner or where it last stood. A thread hook, so
// the dialogs stay the system's own.
class DialogOverGame {
 public:
  explicit DialogOverGame(HWND game) {
    game_ = game;
    placed_ = false;
    if (game_ != nullptr) hook_ = SetWindowsHookExW(WH_CBT, &Activating, nullptr, GetCurrentThreadId());
  }
  ~DialogOverGame() {
    if (hook_ != nullptr) UnhookWindowsHookEx(hook_);
    hook_ = nullptr;
    game_ = nullptr;
  }
  DialogOverGame(const DialogOverGame&) = delete;
  DialogOverGame& operator=(const DialogOverGame&) = delete;

 private:
  static LRESULT CALLBACK Activating(int code, WPARAM wparam, LPARAM lparam) {
    const HWND window = reinterpret_cast<HWND>(wparam);
    if (code == HCBT_ACTIVATE && !placed_ && window != game_) {
      placed_ = true;
      Place(window);
    }
    return CallNextHookEx(hook_, code, wparam, lparam);
  }

  static void Place(HWND dialog) {
    RECT game{}, own{};
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (!GetWindowRect(game_, &game) || !GetWindowRect(dialog, &own) ||
        !GetMonitorInfoW(MonitorFromWindow(game_, MONITOR_DEFAULTTONEAREST), &monitor))
      return;
    const Rect size = RectOf(own);
    // The system has already scaled the dialog for the monitor: place it as it is.
    const DialogPlace place =
        PlaceDialog({RectOf(monitor.rcWork), RectOf(game), 1}, {size.width, size.height, size.width, size.height});
    SetWindowPos(dialog, nullptr, place.rect.x, place.rect.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  static inline HHOOK hook_ = nullptr;
  static inline HWND game_ = nullptr;
  static inline bool placed_ = false;
};

}  // namespace
}  // namespace kit::win

namespace kit {

DialogResult ShowSaveDialog(Window* owner, const SaveDialogRequest& request, char* path, std::size_t path_size,
                            char* title, std::size_t title_size) {
  using namespace win;
  if (path == nullptr || title == nullptr || path_size == 0 || title_size == 0) return DialogResult::Failed;
  // One filter: its name and pattern, each ended by a NUL, and a final NUL.
  std::wstring filter = WideFromShiftJis(Text(request.filter_name_sjis));
  filter += L'\0';
  filter += WideFromShiftJis(Text(request.filter_pattern));
  filter += L'\0';
  filter += L'\0';
  const std::wstring dialog_title = WideFromShiftJis(Text(request.title_sjis));
  const std::wstring extension = WideFromShiftJis(Text(request.default_extension));

  std::wstring file(kWidePathChars, L'\0');
  const std::wstring offered = WideFromUtf8(OfferedPath(path, path_size));
  offered.copy(file.data(), std::min<std::size_t>(offered.size(), kWidePathChars - 1));
  // The first save starts in the player's Documents folder; later ones offer the last path chosen.
  const std::wstring documents = offered.empty() ? DocumentsFolder() : std::wstring();

  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = ToHwnd(owner);
  dialog.lpstrFilter = filter.c_str();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = kWidePathChars;
  dialog.lpstrInitialDir = documents.empty() ? nullptr : documents.c_str();
  dialog.lpstrTitle = dialog_title.c_str();
  dialog.Flags = OFN_OVERWRITEPROMPT;
  dialog.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
  bool chose = false;
  {
    const DialogOverGame placed(ToHwnd(owner));
    chose = GetSaveFileNameW(&dialog) != 0;
  }
  if (!chose) {
    const DWORD error = CommDlgExtendedError();
    if (error == 0) return DialogResult::Cancelled;
    Log(("save dialog failed: error " + std::to_string(error)).c_str());
    return DialogResult::Failed;
  }
  const std::wstring_view chosen(file.c_str());
  const std::string chosen_utf8 = Utf8FromWide(chosen);
  const std::string name_utf8 =
      Utf8FromWide(dialog.nFileOffset < chosen.size() ? chosen.substr(dialog.nFileOffset) : std::wstring_view());
  // A cut name would save somewhere else: a path longer than the buffers is an error, not a file.
  if (chosen_utf8.empty() || chosen_utf8.size() >= path_size || name_utf8.size() >= title_size) {
    Log("save dialog: the chosen path is too long to keep");
    return DialogResult::Failed;
  }
  chosen_utf8.copy(path, chosen_utf8.size());
  path[chosen_utf8.size()] = '\0';
  name_utf8.copy(title, name_utf8.size());
  title[name_utf8.size()] = '\0';
  return DialogResult::Chosen;
}

void ShowErrorBox(Window* owner, const char* text_sjis, const char* caption_sjis) {
  using namespace win;
  const std::string text = Text(text_sjis);
  LogLine(std::uint32_t(ReadClock()), ("error box: " + text.substr(0, text.find('\n'))).c_str());  // One line.
  const DialogOverGame placed(ToHwnd(owner));
  MessageBoxW(ToHwnd(owner), WideFromShiftJis(Text(text_sjis)).c_str(), WideFromShiftJis(Text(caption_sjis)).c_str(),
              MB_OK | MB_ICONERROR);
}

}  // namespace kit
