// How Windows names files, for the shared kit: opening a file by its wide name (the shared kit reads assets
// and writes the log through it) and the characters that end a folder in a path.
#include <cstdio>

#include "file_bytes.h"
#include "save_path.h"

namespace kit {

std::FILE* OpenWideForReading(const wchar_t* path) { return _wfopen(path, L"rb"); }
std::FILE* OpenWideForWriting(const wchar_t* path) { return _wfopen(path, L"wb"); }

// Windows takes both; the dialogs give backslashes.
std::string_view PathSeparators() { return "\\/"; }

}  // namespace kit
