// What the web backend's files share: the browser functions of kit_web.js and a few helpers. Never
// included by the game or the shared kit.
#pragma once

#include <cstdint>

#include "backend_support.h"
#include "kit.h"

// Implemented in JavaScript (kit_web.js). Those marked "waits" suspend the game through ASYNCIFY and
// return once the browser calls back; every other call returns at once.
extern "C" {
int web_initialise(const char* lock_name_utf8);  // Waits. 0; 1 when another tab holds the lock; 2 no canvas.
void web_shut_down();
void web_present(const std::uint8_t* rgba, double refresh_ms);  // Draws the frame; notes the measured refresh.
double web_wait_refresh();                   // Waits for the next display refresh; its time (ms).
int web_take_refreshes(double* times, int max);  // Refresh times (ms) recorded since the last call, oldest first.
void web_sleep(double milliseconds);         // Waits that long (a timer: it may fire late).
double web_now();                            // performance.now(): milliseconds since the page opened.
int web_page_active();                       // Visible and focused.
void web_wait_until_active();                // Waits while the page is hidden or unfocused.
int web_read_buttons();                      // Held buttons plus presses latched since the last call.
void web_read_position(int* x, int* y);
int web_audio_supported();
int web_sound_create(const std::int16_t* samples, int frames, int channels, int rate, int voices);  // Handle or -1.
void web_sound_play(int handle, int loop);
void web_sound_stop(int handle);                // Every voice, held or streamed.
int web_stream_create(int channels, int rate, int voices);  // A sound whose blocks the game hands over; handle or -1.
int web_stream_start(int handle);               // The next voice in turn, cut and restarted: its slot; -1 silent.
int web_stream_sounding(int handle, int slot);  // 1 while the voice is there to feed; 0 stopped, cut or ended.
double web_stream_ahead(int handle, int slot);  // Seconds scheduled ahead of the audio clock; < 0: ran dry.
void web_stream_skip(int handle, int slot, double frames);  // The next block starts that many frames later.
void web_stream_append(int handle, int slot, const std::int16_t* samples, int frames, int last);
char* web_save_dialog(const char* title_utf8, const char* filter_utf8, const char* offered_utf8);  // Waits.
void web_error_box(const char* text_utf8, const char* caption_utf8);                              // Waits.
void web_error_reason(const char* reason_utf8);  // Shown under the next error box: why a save failed.
int web_download(const char* name_utf8, const void* bytes, int size);
void web_log(const char* text_utf8);
}

namespace kit::web {

// Frame pacing starts with the game's first frame (frame.cpp).
void StartPacing();

// A line in the browser console and in the kit's log.
void Log(const char* message);

// Keeps every streamed voice decoded about a second ahead of the audio clock (sound.cpp); once a frame.
void FeedStreams();

}  // namespace kit::web
