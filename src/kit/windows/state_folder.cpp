// The player's own folder for the game's state, where the log goes when neither the start folder nor the
// program's folder can be written: %LOCALAPPDATA%\Netaporon.
#include <string>

#include "windows/win_backend.h"

#include <shlobj.h>

namespace kit::win {

std::string StateFolder() {
  wchar_t folder[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder))) return {};
  return Utf8FromWide(std::wstring(folder) + L"\\Netaporon");
}

}  // namespace kit::win
