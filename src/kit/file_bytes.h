// Reads a whole file into memory for the decoders, refusing one larger than the caller allows.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace kit {

// The file's bytes; nothing for a missing or unreadable file, or one larger than `max_bytes`.
std::optional<std::vector<unsigned char>> ReadFileBytes(const char* path, std::size_t max_bytes);

}  // namespace kit
