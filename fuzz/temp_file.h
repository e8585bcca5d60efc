// The loaders under test read files by path, so each fuzz input is first written to a file of its own.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzz {

// Replaces the contents of this process's scratch file with `data` and returns its path (valid for the
// whole run; the file is removed at exit). Aborts if the file cannot be written: the run would prove nothing.
const char* WriteScratchFile(const std::uint8_t* data, std::size_t size);

}  // namespace fuzz
