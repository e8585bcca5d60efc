#include "file_bytes.h"

#include <cstdio>
#include <memory>

namespace kit {

std::optional<std::vector<unsigned char>> ReadFileBytes(const char* path, std::size_t max_bytes) {
  if (path == nullptr || *path == '\0') return std::nullopt;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path, "rb"), std::fclose);
  if (!file) return std::nullopt;
  std::vector<unsigned char> bytes;
  unsigned char buffer[64 * 1024];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;) {
    if (bytes.size() + n > max_bytes) return std::nullopt;
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  if (std::ferror(file.get())) return std::nullopt;
  return bytes;
}

}  // namespace kit
