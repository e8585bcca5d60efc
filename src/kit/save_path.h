// The save dialog's rules that do not depend on the window system, shared by every backend's dialog so
// the headless one behaves exactly like the real ones: the default extension and fitting the caller's buffers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kit {

// The characters that end a folder in a path on this platform ("/" on POSIX, "\\/" on Windows);
// provided by the platform's file code beside WriteWholeFile.
std::string_view PathSeparators();

// The name part of a path: everything after the last separator.
std::string_view PathNamePart(std::string_view path);

// The path to offer: the buffer's contents up to its NUL, never reading past `size` bytes; a buffer
// without a NUL offers nothing.
std::string_view OfferedPath(const char* path, std::size_t size);

// `path` with "." + `extension` added when its name part has none. A name has an extension when a dot
// follows its first character and something follows that dot ("a.txt", "my.receipt"; not ".txt" nor
// "a."). A name ending in a dot just gets the extension ("a." -> "a.txt"). An empty name or extension
// changes nothing.
std::string WithDefaultExtension(std::string_view path, const char* extension);

// Whether the path and its name part, each with its NUL, fit buffers of these sizes.
bool FitsBuffers(std::string_view chosen, std::size_t path_size, std::size_t title_size);

// Copies the chosen path and its name part, each with its NUL, into the caller's buffers. False, with
// both buffers untouched, when either does not fit (a cut name would save somewhere else) or the path
// is empty or holds a NUL.
bool FitChosenPath(std::string_view chosen, char* path, std::size_t path_size, char* title, std::size_t title_size);

}  // namespace kit
