#include "file_bytes.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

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

// Opens the file; `problem` says why not.
std::ifstream Open(const char* path, ReadProblem* problem) {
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
    std::ifstream file(name, std::ios::binary);
    if (file) return file;
    *problem = ReadProblem::Unreadable;
  }
  return {};
}

}  // namespace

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
  std::ifstream file = Open(path, &opened);
  if (problem != nullptr) *problem = opened;
  if (opened != ReadProblem::None) return std::nullopt;
  std::vector<unsigned char> bytes;
  char buffer[64 * 1024];
  while (file) {
    file.read(buffer, sizeof buffer);
    const auto n = static_cast<std::size_t>(file.gcount());
    if (n == 0) break;
    if (bytes.size() + n > max_bytes) return Refuse(ReadProblem::TooLarge, problem);
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  if (file.bad()) return Refuse(ReadProblem::Unreadable, problem);
  return bytes;
}

}  // namespace kit
