// What the SDL backend's files share with each other (never included by the game or the shared kit).
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

#include "backend_support.h"
#include "kit.h"
#include "presentation.h"

namespace kit::sdl {

// The window and what shows the canvas on it (window.cpp): a GPU renderer with the streaming texture the
// canvas goes through, or, without a GPU, no renderer and the window's own surface.
bool OpenWindow(const std::string& caption_utf8);
void CloseWindow();
SDL_Window* TheWindow();      // nullptr while no window is open.
SDL_Renderer* TheRenderer();  // nullptr while no window is open, or when frames go to the window surface.
SDL_Texture* TheTexture();    // nullptr whenever TheRenderer() is.
// A streaming texture of the picture's size for a presentation drawn by the CPU (not a whole scale),
// made anew when the size changes; nullptr without a renderer or when it cannot be made.
SDL_Texture* PictureTexture(int w, int h);

// How the canvas reaches the screen (renderer_choice.cpp). A GPU renderer waits for the vertical blank
// itself; on a machine where OpenGL would only be a software rasteriser, copying the canvas into the
// window surface (the X server's shared memory) is far cheaper, and the kit then paces the frames itself.
// A renderer the user names in SDL_RENDER_DRIVER is used as it comes.
struct RendererChoice {
  SDL_Renderer* renderer = nullptr;  // nullptr: the window surface.
  bool paced_by_kit = false;         // Nothing waits for the vertical blank.
};
RendererChoice ChooseRenderer(SDL_Window*& window, const std::string& caption_utf8);

// How large the window shows the canvas: the desktop's whole scale factor, at least 1, capped so the
// window fits the primary screen (desktop_scale.cpp).
int DesktopScale();

// Where the canvas lies in the window (view.cpp): the shared presentation rule, centred.
struct View {
  Presentation picture;                                   // The picture's place and size in window pixels.
  int window_w = kScreenWidth, window_h = kScreenHeight;  // The window's client size.
};
void FitView(int window_w, int window_h);
const View& CurrentView();
void WindowToCanvas(int window_x, int window_y, int* x, int* y);
// The canvas into the window surface at the view, black around it (scaled_copy.cpp).
void CopyCanvasToSurface(SDL_Surface* surface, const std::uint32_t* canvas);
// The canvas as the view's picture, in window pixels (scaled_copy.cpp); the buffer is kept between frames.
const std::uint32_t* PictureOf(const std::uint32_t* canvas);

// Fullscreen on demand (fullscreen.cpp).
bool IsFullscreenKey(const SDL_KeyboardEvent& key);  // Alt+Enter or F11, not a key repeat.
void ToggleFullscreen();
void ResetFullscreen();
void NoteWindowSize();  // Fits the view to the window's size now.

// Frame pacing and the frame's sleep (present.cpp): paced_by_kit when nothing can wait for the vertical
// blank.
void StartPacing(SDL_Window* window, bool paced_by_kit);
// Shows the last presented frame again, as it was, without waiting for the display; nothing while the
// window is minimised or before the first frame.
void Repaint();

// MainWindow's opaque handle is the SDL window itself; dialogs turn it back with this.
inline SDL_Window* ToSdlWindow(kit::Window* window) { return reinterpret_cast<SDL_Window*>(window); }

// Button latching between pumps and ReadMouseButtons (mouse.cpp).
void NoteButtonDown(std::uint8_t sdl_button);
void NoteButtonUp(std::uint8_t sdl_button);
void ForgetButtons();

// Sound: SDL's audio device fed by the shared mixer, opened once, and every voice paused while the window
// is inactive or a dialog is up (sound.cpp).
void QuietAudioLibraries();  // Sound libraries' own complaints go nowhere, not to stderr (quiet_audio.cpp).
void OpenAudio();   // Leaves the game silent (every LoadSound fails) when there is no audio device.
void CloseAudio();  // Frees every sound too, and logs how long plays waited to be heard.
void PauseAllVoices();   // Silence from the next buffer on; every voice keeps its place.
void ResumeAllVoices();
double SoundSeconds(int handle);  // Length of a sound held whole; 0 for a streamed sound or an invalid handle.
int PlayingVoices();  // Voices sounding now, over every sound; 0 without sound output.
// Takes back what the audio thread has finished with and readies looping music's next pass; called by
// the event pump once a frame.
void TendSound();

// The folder of the running program, UTF-8; empty when unknown (program_folder.cpp).
std::string ProgramFolder();
// The user's state folder for the game (the log's last resort), UTF-8; empty when unknown (state_folder.cpp).
std::string StateFolder();

// One copy per user and caption (instance_lock.cpp).
enum class LockResult { Taken, HeldElsewhere, Unavailable };
LockResult TakeInstanceLock(const std::string& name_utf8);
void ReleaseInstanceLock();
// The note beside the lock naming the running copy's window: ours while we hold the lock (else empty),
// and the one for a caption (first_copy.cpp reads and writes it).
std::string InstanceNotePath();
std::string InstanceNotePathFor(const std::string& name_utf8);

// A second launch shows the first copy (first_copy.cpp): the lock holder notes its window once shown,
// and forgets it at shut-down; a second copy asks the window manager to activate that window.
void NoteWindowForSecondCopy();
void ForgetWindowNote();
void ShowFirstCopy(const std::string& name_utf8);

// Screen saver, text input and cursor for the length of the run (desktop_effects.cpp).
void ApplyDesktopEffects();
void RestoreDesktopEffects();

// Window activity and closing as seen by the event pump (events.cpp).
void ResetWindowState();

// CLOCK_MONOTONIC in microseconds (clock.cpp).
std::int64_t MonotonicMicros();

// A line in the game's log, stamped with the kit clock.
inline void Log(const char* message) { LogLine(std::uint32_t(ReadClock()), message); }

}  // namespace kit::sdl
