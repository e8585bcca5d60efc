#include "file_bytes.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <type_traits>

namespace kit {
namespace {

std::optional<std::vector<unsigned char>> Refuse(ReadProblem why, ReadProblem* problem) {
  if (problem != nullptr) *problem = why;
  return std::nullopt;
}

// Through a UTF-8 path, which the Windows standard library opens with the wide file calls.
std::filesystem::path PathOf(const char* utf8) {
  const std::string text = utf8;
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

struct Closer {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, Closer>;

// The C library's own reading, not a stream class: streams bring locales and facets along, which made
// the web build's program about 45 KB larger packed. A path is narrow or wide as the platform keeps it.
template <class Char>
std::FILE* OpenNative(const Char* native, bool for_writing) {
  if constexpr (std::is_same_v<Char, char>) {
    return std::fopen(native, for_writing ? "wb" : "rb");
  } else {
    return for_writing ? OpenWideForWriting(native) : OpenWideForReading(native);
  }
}

// Opens the file; `problem` says why not.
File Open(const char* path, ReadProblem* problem) {
  *problem = ReadProblem::None;
  if (path == nullptr || *path == '\0') {
    *problem = ReadProblem::Missing;
    return {};
  }
  const std::filesystem::path name = PathOf(path);
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(name, error);
  if (status.type() == std::filesystem::file_type::not_found) {
    *problem = ReadProblem::Missing;
  } else if (std::filesystem::is_directory(status)) {
    *problem = ReadProblem::NotAFile;
  } else {
    File file(OpenNative(name.c_str(), false));
    if (file) return file;
    *problem = ReadProblem::Unreadable;
  }
  return {};
}

}  // namespace

std::FILE* OpenFile(const std::filesystem::path& path, bool for_writing) {
  return OpenNative(path.c_str(), for_writing);
}

const char* Describe(ReadProblem problem) {
  switch (problem) {
    case ReadProblem::None: return "read";
    case ReadProblem::Missing: return "missing";
    case ReadProblem::NotAFile: return "not a file";
    case ReadProblem::Unreadable: return "unreadable";
    case ReadProblem::TooLarge: return "too large";
  }
  return "unreadable";
}

ReadProblem ProbeFile(const char* path) {
  ReadProblem problem = ReadProblem::None;
  Open(path, &problem);
  return problem;
}

std::optional<std::vector<unsigned char>> ReadFileBytes(const char* path, std::size_t max_bytes,
                                                        ReadProblem* problem) {
  ReadProblem opened = ReadProblem::None;
  File file = Open(path, &opened);
  if (problem != nullptr) *problem = opened;
  if (opened != ReadProblem::None) return std::nullopt;
  std::vector<unsigned char> bytes;
  char buffer[64 * 1024];
  for (;;) {
    const std::size_t n = std::fread(buffer, 1, sizeof buffer, file.get());
    if (n == 0) break;
    if (bytes.size() + n > max_bytes) return Refuse(ReadProblem::TooLarge, problem);
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  if (std::ferror(file.get())) return Refuse(ReadProblem::Unreadable, problem);
  return bytes;
}

}  // namespace kit
