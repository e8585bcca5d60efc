// The platform kit: every operation the game uses, one contract line each.
// The game includes this header and the standard library, nothing else. Backends (sdl/, headless/)
// provide the window, input, sound, clock and dialog operations; the canvas, images, text, random
// generator and file writing are shared by all backends. Everything runs on the game's one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kit {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

// A colour packed as 0xFF000000 + red * 65536 + green * 256 + blue.
using Colour = std::uint32_t;

// Opaque owner window for dialogs and message boxes.
struct Window;

// ---- Window, frame and life cycle -------------------------------------------------------------

void SetWindowedMode(bool windowed);      // Before Initialise; the kit always runs in a window.
void SetWindowCaption(const char* sjis);  // Before Initialise; Shift-JIS caption, also names the single-instance lock.
int Initialise();                         // 0, or -1 with no message (no display, second copy, window/input/drawing failed).
void SelectBackBuffer();                  // All drawing goes to the 640 x 480 back buffer that only Present shows.
void ClearDrawTarget();                   // Fills the whole back buffer black.
void Present();                           // Shows the back buffer at the frame's slot, 60 a second; nothing while minimised.
int PumpMessages();                       // 0, or -1 once the window is closed; blocks while the window is inactive.
Window* MainWindow();                     // Owner for dialogs; nullptr before Initialise.
void ShutDown();                          // Releases images, sounds, window; no kit call afterwards.

// ---- Images and drawing ------------------------------------------------------------------------

int LoadImage(const char* path);  // PNG, BMP or JPEG by content; handle, or -1. No alpha: exact black is transparent.
// Cuts the image into `count` tiles of w x h, row by row; -1 on failure, and then every handle draws nothing.
int LoadImageSheet(const char* path, int count, int across, int down, int w, int h, int* handles);
void DrawImage(int x, int y, int handle, bool transparent);  // Unscaled, clipped; an invalid handle draws nothing.

enum class BlendMode { None, Alpha };
void SetBlendMode(BlendMode mode, int param);  // Global: Alpha mixes source*p/255 + screen*(255-p)/255; None is opaque.
void FillRect(int x1, int y1, int x2, int y2, Colour colour, bool filled);  // x1 <= x < x2, y1 <= y < y2, blended.
Colour PackColour(int red, int green, int blue);  // Usable before Initialise.

// ---- Text in the default font: 16 px high, fixed pitch (8 px single-byte, 16 px double-byte) -------

void DrawText(int x, int y, const char* sjis, Colour colour, Colour outline = 0);  // Top-left at (x, y); no control codes.
// printf rules into a 2048-byte buffer (longer output is cut, never overflows), then drawn as DrawText.
void DrawFormattedText(int x, int y, Colour colour, const char* format, ...) __attribute__((format(printf, 4, 5)));
int MeasureTextWidth(const char* sjis, int bytes);  // Width in whole pixels of the first `bytes` bytes.
std::string ShiftJis(std::string_view utf8);         // The game's UTF-8 texts as Shift-JIS (CP932) bytes; unknown -> '?'.
std::string Utf8(std::string_view sjis);             // Shift-JIS bytes back to UTF-8, for the window system.

// ---- Sound ---------------------------------------------------------------------------------------

enum class PlayMode { Once = 1, Loop = 3 };
int LoadSound(const char* path, int voices);  // MP3, WAV or Ogg; voices < 1: one. Handle, or -1 (missing, broken, no audio).
void PlaySound(int handle, PlayMode mode, bool fromStart);  // Next voice in turn, cut and restarted; invalid: nothing.
void StopSound(int handle);                                 // Silences every voice of the sound; harmless when stopped.

// ---- Input, clock and random ---------------------------------------------------------------------

constexpr int kLeftButton = 1, kRightButton = 2, kMiddleButton = 4;
int ReadMouseButtons();                // Button bits as of the messages pumped so far; a quick click still shows once.
void ReadMousePosition(int* x, int* y);  // Cursor now, client pixels, not clamped.
int ReadClock();                       // Milliseconds since system start, 31 bits wide (wraps to 0).
void Sleep(int milliseconds);          // Sleeps about that long (1 ms), or less so the frame meets its slot.
int RandomInt(int n);                  // 0..n inclusive from the kit's MT19937, seeded at Initialise.

// ---- Dialogs and files ---------------------------------------------------------------------------

enum class DialogResult { Chosen, Cancelled, Failed };
struct SaveDialogRequest {
  const char* title_sjis;        // Dialog title.
  const char* filter_name_sjis;  // The one filter as shown, e.g. "Text (*.txt)".
  const char* filter_pattern;    // e.g. "*.txt".
  const char* default_extension; // Added (with a dot) when the chosen name has none, e.g. "txt".
};
// Modal save dialog owned by `owner`. `path` (capacity `path_size`, NUL-terminated) holds the path to offer
// and receives the chosen one; `title` receives its file-name part. Cancelled: no file chosen, no error.
// Failed: the dialog could not be shown, or the chosen path does not fit the buffers.
DialogResult ShowSaveDialog(Window* owner, const SaveDialogRequest& request, char* path, std::size_t path_size,
                            char* title, std::size_t title_size);
void ShowErrorBox(Window* owner, const char* text_sjis, const char* caption_sjis);  // Modal, one OK button.
// Creates `path` or replaces its contents with `bytes`; true only if every byte reached the file and it closed
// cleanly. An existing plain file is replaced whole or kept as it was; a link, pipe, device or file with
// several links is written through in place. On failure no partial file is left behind that looks like
// complete contents, and the log says why.
bool WriteWholeFile(const char* path, std::string_view bytes);

}  // namespace kit
