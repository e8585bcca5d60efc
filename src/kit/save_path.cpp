/*
 * Handles paths purely as text, from reading the offered one to copying the chosen one back. The
 * extension must be added before the fit check, because it lengthens both the path and its name.
 */
#include "save_path.h"

#include <cstring>

namespace kit {

std::string_view PathNamePart(std::string_view path) {
  const std::size_t slash = path.find_last_of(PathSeparators());
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view OfferedPath(const char* path, std::size_t size) {
  if (path == nullptr || size == 0) return {};
  const void* nul = std::memchr(path, '\0', size);
  return {path, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - path) : 0};
}

std::string WithDefaultExtension(std::string_view path, const char* extension) {
  std::string result(path);
  const std::string_view name = PathNamePart(path);
  if (extension == nullptr || *extension == '\0' || name.empty()) return result;
  const std::size_t dot = name.find_last_of('.');
  // Positions count within the name, so a folder's dot is ignored: "/v1.2/save" with "txt" becomes
  // "/v1.2/save.txt".
  const bool has_extension = dot != std::string_view::npos && dot > 0 && dot + 1 < name.size();
  if (has_extension) return result;
  if (name.back() != '.') result += '.';
  result += extension;
  return result;
}

bool FitsBuffers(std::string_view chosen, std::size_t path_size, std::size_t title_size) {
  // Strictly less leaves room for the NUL: an 8-character name needs a title buffer of 9.
  return chosen.size() < path_size && PathNamePart(chosen).size() < title_size;
}

bool FitChosenPath(std::string_view chosen, char* path, std::size_t path_size, char* title, std::size_t title_size) {
  const std::string_view name = PathNamePart(chosen);
  if (path == nullptr || title == nullptr || chosen.empty() || chosen.find('\0') != std::string_view::npos)
    return false;
  if (!FitsBuffers(chosen, path_size, title_size)) return false;
  // `chosen` must not overlap either buffer: memcpy forbids it, and `name` still views `chosen`
  // after `path` is written.
  std::memcpy(path, chosen.data(), chosen.size());
  path[chosen.size()] = '\0';
  std::memcpy(title, name.data(), name.size());
  title[name.size()] = '\0';
  return true;
}

}  // namespace kit
