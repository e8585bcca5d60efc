// Writing a file from a page: the bytes go to the player as a download named after the chosen file.
#include <limits>
#include <string>

#include "save_path.h"
#include "web/web_backend.h"

namespace kit {

bool WriteWholeFile(const char* path, std::string_view bytes) {
  if (path == nullptr || *path == '\0' || bytes.size() > std::size_t(std::numeric_limits<int>::max())) return false;
  const std::string name(PathNamePart(path));
  if (name.empty()) return false;
  return web_download(name.c_str(), bytes.data(), static_cast<int>(bytes.size())) == 1;
}

// A name typed into the page's dialog holds no folder; either slash ends one, as on every desktop.
std::string_view PathSeparators() { return "/\\"; }

}  // namespace kit
