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

std::optional<std::vector<unsigned char>> ReadFileBytes(const char* path, std::size_t max_bytes,
                                                        ReadProblem* problem) {
  if (problem != nullptr) *problem = ReadProblem::None;
  if (path == nullptr || *path == '\0') return Refuse(ReadProblem::Missing, problem);
  // Through a UTF-8 path, which the Windows standard library opens with the wide file calls.
  const std::string utf8 = path;
  const std::filesystem::path name(std::u8string(utf8.begin(), utf8.end()));
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(name, error);
  if (status.type() == std::filesystem::file_type::not_found) return Refuse(ReadProblem::Missing, problem);
  if (std::filesystem::is_directory(status)) return Refuse(ReadProblem::NotAFile, problem);
  std::ifstream file(name, std::ios::binary);
  if (!file) return Refuse(ReadProblem::Unreadable, problem);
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
