// Reads a whole file into memory for the decoders, refusing one larger than the caller allows.
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <vector>

namespace kit {

// Why a file gave no bytes, for the log.
enum class ReadProblem { None, Missing, NotAFile, Unreadable, TooLarge };
const char* Describe(ReadProblem problem);

// Whether the file could be read, without reading it: None, Missing, NotAFile or Unreadable.
ReadProblem ProbeFile(const char* path);

// The file's bytes; nothing for a missing or unreadable file, or one larger than `max_bytes`, and then
// `problem` (when given) says which. `path` is UTF-8, so a folder named in any language can be read.
std::optional<std::vector<unsigned char>> ReadFileBytes(const char* path, std::size_t max_bytes,
                                                        ReadProblem* problem = nullptr);

// Opens a file by the platform's own name for it: for reading ("rb"), or created or emptied for writing
// ("wb"); null, with errno saying why, when it cannot be.
std::FILE* OpenFile(const std::filesystem::path& path, bool for_writing);

// The same by a wide path. Only platforms whose file names are wide (Windows) define them, in their
// files library; elsewhere nothing calls them.
std::FILE* OpenWideForReading(const wchar_t* path);
std::FILE* OpenWideForWriting(const wchar_t* path);

}  // namespace kit
