// What the Windows backend's files share with each other (never included by the game or the shared kit).
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <mmsystem.h>

// The Win32 headers turn these names into macros for their A/W variants; the kit's own functions
// of the same names must keep them.
#undef LoadImage
#undef DrawText
#undef PlaySound

#include <cstdint>
#include <string>
#include <string_view>

#include "backend_support.h"
#include "kit.h"

namespace kit::win {

// Text conversions at the W calls: the game's texts are Shift-JIS (code page 932 in every system
// locale), the kit's paths UTF-8.
std::wstring WideFromShiftJis(std::string_view sjis);
std::wstring WideFromUtf8(std::string_view utf8);
std::string Utf8FromWide(std::wstring_view wide);

// The folder of the running program, UTF-8; empty when unknown (program_folder.cpp).
std::string ProgramFolder();
// The user's state folder for the game (the log's last resort), UTF-8; empty when unknown (state_folder.cpp).
std::string StateFolder();

// The game window (window.cpp).
bool OpenWindow(const std::wstring& caption);
std::wstring WindowClassName(const std::wstring& caption);  // The caption names the window class.
void CloseWindow();
HWND TheWindow();  // nullptr while no window is open.
int Scale();       // In a window, canvas pixels are shown as Scale() x Scale() screen pixels.
void FitScale(HWND window);  // Sizes the window for the scale of its monitor's DPI now, in place.

// Fullscreen on demand, Alt+Enter and F11 (fullscreen.cpp).
void ToggleFullscreen();
bool IsFullscreen();
void ResetFullscreen();
void FitMonitor(HWND window);  // Covers the monitor the window is on.

// The canvas in the client area as the shared presentation rule places it, black around it (letterbox.cpp).
void PaintCanvas(HDC dc);
void ClientToCanvas(POINT client, int* x, int* y);

// A second launch shows the running copy's window, found by its class (first_copy.cpp).
void ShowFirstCopy(const std::wstring& class_name);
inline HWND ToHwnd(kit::Window* window) { return reinterpret_cast<HWND>(window); }

// Window state as the window procedure sees it (window.cpp).
bool Closed();
bool Active();  // Neither inactive nor minimised.
void ResetWindowState();

// Shows the last presented frame again (present.cpp), for WM_PAINT.
void Repaint(HDC dc);
// Frame pacing and the frame's sleep (present.cpp).
void StartPacing();

// Button latching (mouse.cpp), fed by the window procedure.
void NoteButtonDown(int bit);
void NoteButtonUp(int bit);
void ForgetButtons();

// Sound output through waveOut and the shared mixer (sound.cpp).
void OpenAudio();   // Leaves the game silent (every LoadSound fails) when there is no audio device.
void CloseAudio();  // Frees every sound too.
void PauseAllVoices();
void ResumeAllVoices();
// Takes back what the feeder has finished with and readies looping music's next pass; called by the
// message pump once a frame.
void TendSound();

// The monotonic clock in microseconds (clock.cpp).
std::int64_t MonotonicMicros();

// A line in the game's log, stamped with the kit clock.
inline void Log(const char* message) { LogLine(std::uint32_t(ReadClock()), message); }

}  // namespace kit::win
