// The headless backend: a virtual clock, scripted mouse and dialogs, and a record of sounds, boxes and frames.
#include "headless/headless.h"

#include <cstdio>

#include "asset_folder.h"
#include "backend_support.h"
#include "save_path.h"

namespace headless {
namespace {

Script script;
Record record;
// Stays within 31 bits, so ReadClock can hand it out as an int that is never negative.
std::uint32_t clock_ms = 0;
MouseSample sample;  // The sample of the frame being run.

constexpr std::uint32_t kClockMask = 0x7FFFFFFFu;

// Zero and negative waits leave the clock alone; cast to unsigned, a negative one would turn it
// back. At 0x7FFFFFFF one more millisecond wraps to 0.
void AdvanceClock(int milliseconds) {
  if (milliseconds > 0) clock_ms = (clock_ms + static_cast<std::uint32_t>(milliseconds)) & kClockMask;
}

void AddSound(SoundEvent::Op op, int handle, kit::PlayMode mode = kit::PlayMode::Once) {
  record.sounds.push_back({op, record.frames_presented, handle, mode});
}

// Turns away the -1 of a failed load as well as 0 and handles past the last load, so playing or
// stopping those records nothing.
bool ValidSound(int handle) { return handle >= 1 && static_cast<std::size_t>(handle) <= record.sound_paths.size(); }

}  // namespace

void Reset(Script new_script) {
  script = std::move(new_script);
  record = Record{};
  clock_ms = script.clock_start_ms & kClockMask;
  sample = {};
}

// Refers to the live record: a later Reset empties it under the caller, so copy whatever must
// outlast the run.
const Record& GetRecord() { return record; }

// The sound paths stay because handles are checked against their number, and the dialogs stay
// because their count picks the next scripted answer.
void DropRecordedEvents() {
  record.sounds.clear();
  record.sleeps_ms.clear();
}

// Hashes the pixels as bytes in memory order, so the result depends on the machine's byte order.
// `pixels` must hold a whole canvas.
std::uint64_t HashCanvas(const std::uint32_t* pixels) {
  std::uint64_t hash = 1469598103934665603ull;
  const auto* bytes = reinterpret_cast<const unsigned char*>(pixels);
  for (std::size_t i = 0; i < sizeof(std::uint32_t) * kit::kScreenWidth * kit::kScreenHeight; ++i)
    hash = (hash ^ bytes[i]) * 1099511628211ull;
  return hash;
}

}  // namespace headless

namespace kit {

using headless::record;
using headless::script;

void SetWindowedMode(bool) {}

void SetWindowCaption(const char* sjis) { record.caption = sjis ? sjis : ""; }

int Initialise() {
  if (script.initialise_fails) return -1;
  SeedRandom(script.seed);
  // A test that opens the log sees its lines at the virtual clock's time.
  SetLogClock([] { return std::uint32_t(ReadClock()); });
  // Set before the folder check, since MainWindow gives null until then. Finding no asset folder
  // only records a box; initialising still succeeds.
  record.initialised = true;
  if (script.program_folder && !ChooseAssetFolder(*script.program_folder, [] { return std::uint32_t(ReadClock()); }))
    ShowErrorBox(MainWindow(), NoAssetFoldersText(*script.program_folder, LogPath()).c_str(),
                 ShiftJis(kNoAssetFoldersCaptionUtf8).c_str());
  return 0;
}

// The callback gets the zero-based frame number, so the count goes up only after it; the wait for
// the display comes last.
void Present() {
  if (script.on_present) script.on_present(record.frames_presented, CanvasPixels());
  ++record.frames_presented;
  headless::AdvanceClock(script.vblank_ms);
}

int PumpMessages() {
  ++record.pumps;
  // Tested before the inactive stretches, so one set after the last frame is never played. With
  // frames = 1, the pump after the first Present returns -1.
  if (record.frames_presented >= script.frames) return -1;
  for (const auto& stretch : script.inactive) {
    if (stretch.after_frame + 1 != record.frames_presented) continue;
    headless::AddSound(headless::SoundEvent::Op::Pause, 0);
    headless::AdvanceClock(stretch.milliseconds);
    headless::AddSound(headless::SoundEvent::Op::Resume, 0);
  }
  return 0;
}

// The address only serves as a non-null handle; there is no Window behind it to dereference.
Window* MainWindow() {
  static char window_token;
  return record.initialised ? reinterpret_cast<Window*>(&window_token) : nullptr;
}

void ShutDown() {
  ReleaseImages();
  ForgetAssetFolder();
  record.shut_down = true;
}

// Any number of voices is taken (fewer than one means one); none is played here, only recorded.
int LoadSound(const char* path, int /*voices*/) {
  // A file counts as readable once it yields one byte, so an empty one fails like a missing one.
  // Failures use up no handle, and loading a path twice gives two handles.
  std::FILE* file = path ? std::fopen(path, "rb") : nullptr;
  const bool readable = file != nullptr && std::fgetc(file) != EOF;
  if (file) std::fclose(file);
  if (!readable) {
    record.failed_sound_loads.emplace_back(path ? path : "");
    return -1;
  }
  record.sound_paths.emplace_back(path);
  return static_cast<int>(record.sound_paths.size());
}

void PlaySound(int handle, PlayMode mode, bool) {
  if (headless::ValidSound(handle)) headless::AddSound(headless::SoundEvent::Op::Play, handle, mode);
}

void StopSound(int handle) {
  if (headless::ValidSound(handle)) headless::AddSound(headless::SoundEvent::Op::Stop, handle);
}

// Takes the sample that ReadMousePosition then reports, so it must be called first in a frame for
// buttons and position to match.
int ReadMouseButtons() {
  headless::sample = script.mouse ? script.mouse(record.frames_presented) : headless::MouseSample{};
  return headless::sample.buttons;
}

void ReadMousePosition(int* x, int* y) {
  if (x) *x = headless::sample.x;
  if (y) *y = headless::sample.y;
}

// Returns the time before the call's own cost: at 1000 with work_ms = 5 it gives 1000, then 1005.
// With work_ms = 0, a loop that only polls the clock never sees it move.
int ReadClock() {
  const auto now = static_cast<int>(headless::clock_ms);
  headless::AdvanceClock(script.work_ms);
  return now;
}

void Sleep(int milliseconds) {
  record.sleeps_ms.push_back(milliseconds);
  headless::AdvanceClock(milliseconds);
}

DialogResult ShowSaveDialog(Window*, const SaveDialogRequest& request, char* path, std::size_t path_size,
                            char* title, std::size_t title_size) {
  // Recorded first, because a chosen answer overwrites the path buffer that holds the offered
  // name.
  record.dialogs.push_back({record.frames_presented, std::string(OfferedPath(path, path_size)),
                            request.title_sjis ? request.title_sjis : "",
                            request.filter_name_sjis ? request.filter_name_sjis : "",
                            request.filter_pattern ? request.filter_pattern : ""});
  const std::size_t index = record.dialogs.size() - 1;
  if (index >= script.dialogs.size()) return DialogResult::Cancelled;
  const headless::DialogAnswer& answer = script.dialogs[index];
  // Any answer but Chosen leaves both of the caller's buffers untouched.
  if (answer.result != DialogResult::Chosen) return answer.result;
  // The same rules as the real dialogs: the default extension, then the buffers must hold the result.
  const std::string chosen = WithDefaultExtension(answer.path, request.default_extension);
  return FitChosenPath(chosen, path, path_size, title, title_size) ? DialogResult::Chosen : DialogResult::Failed;
}

void ShowErrorBox(Window*, const char* text_sjis, const char* caption_sjis) {
  record.error_boxes.push_back({record.frames_presented, text_sjis ? text_sjis : "", caption_sjis ? caption_sjis : ""});
}

}  // namespace kit
