// The save dialog and the error box: GTK 3 dialogs in the game's own process, owned by the game window
// and modal — the frame loop stands still until they close. GTK starts at the first dialog, so a run
// that never saves never pays for it.
//
// kit.h comes before the X11 headers: Xlib defines `None` as a macro, which would break kit::BlendMode.
#include "kit.h"
#include "dialog_placement.h"
#include "save_path.h"
#include "sdl/sdl_backend.h"

#include <SDL_syswm.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <algorithm>
#include <clocale>
#include <memory>
#include <string>

namespace kit::sdl {
namespace {

enum class GtkState { NotStarted, Running, Unavailable };
GtkState gtk_state = GtkState::NotStarted;

// GTK's own texts (buttons, the file list) follow the desktop language, so the locale comes from the
// environment; printf in the kit keeps the "C" number format whatever the desktop uses.
bool StartGtk() {
  if (gtk_state == GtkState::NotStarted) {
    const char* current = std::setlocale(LC_ALL, nullptr);
    const std::string before = current != nullptr ? current : "C";
    const char* numeric = std::setlocale(LC_NUMERIC, nullptr);
    const std::string numeric_before = numeric != nullptr ? numeric : "C";
    gtk_disable_setlocale();
    std::setlocale(LC_ALL, "");
    const bool started = gtk_init_check(nullptr, nullptr);
    if (!started) std::setlocale(LC_ALL, before.c_str());
    std::setlocale(LC_NUMERIC, numeric_before.c_str());
    gtk_state = started ? GtkState::Running : GtkState::Unavailable;
    if (!started) Log("dialogs: GTK could not start");
  }
  return gtk_state == GtkState::Running;
}

// Lets GTK finish what closing a dialog set off, so the dialog is really gone from the screen.
void PumpGtk() {
  while (gtk_events_pending()) gtk_main_iteration();
  gdk_display_sync(gdk_display_get_default());
}

struct GFreeDeleter {
  void operator()(char* text) const { g_free(text); }
};
using GlibText = std::unique_ptr<char, GFreeDeleter>;

// A GTK dialog kept above the game window and modal to it for as long as it lives. Destroying it
// hands the keyboard focus back to the game, which the window manager does not always do by itself.
class OwnedDialog {
 public:
  OwnedDialog(GtkWidget* widget, Window* owner) : widget_(widget), owner_(ToSdlWindow(owner)) {
    gtk_window_set_modal(GTK_WINDOW(widget_), TRUE);
    gtk_widget_realize(widget_);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    GdkDisplay* display = gdk_display_get_default();
    if (owner_ == nullptr || !SDL_GetWindowWMInfo(owner_, &info) || info.subsystem != SDL_SYSWM_X11 ||
        !GDK_IS_X11_DISPLAY(display))
      return;
    owner_gdk_ = gdk_x11_window_foreign_new_for_display(display, info.info.x11.window);
    if (owner_gdk_ != nullptr) gdk_window_set_transient_for(gtk_widget_get_window(widget_), owner_gdk_);
  }
  ~OwnedDialog() {
    gtk_widget_destroy(widget_);
    PumpGtk();
    if (owner_gdk_ != nullptr) g_object_unref(owner_gdk_);
    if (owner_ != nullptr) {
      // Without a compositor the X server keeps no copy of a covered window, and the game draws nothing
      // while a dialog holds its frame loop: an error box that follows the save dialog would otherwise
      // stand on a blank game window.
      Repaint();
      SDL_RaiseWindow(owner_);
      SDL_SetWindowInputFocus(owner_);
    }
  }
  OwnedDialog(const OwnedDialog&) = delete;
  OwnedDialog& operator=(const OwnedDialog&) = delete;
  GtkWidget* widget() const { return widget_; }
  int Run() const { return gtk_dialog_run(GTK_DIALOG(widget_)); }

 private:
  GtkWidget* widget_;
  SDL_Window* owner_;
  GdkWindow* owner_gdk_ = nullptr;
};

// GTK's own wording, in the desktop language.
const char* GtkText(const char* english) { return g_dgettext("gtk30", english); }

std::string ReplacePlaceholder(std::string text, const char* value) {
  if (const std::size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, value);
  return text;
}

// Preselects the path offered: its folder opened and its name in the name field.
void Offer(GtkFileChooser* chooser, std::string_view offered) {
  if (offered.empty()) return;
  const std::string path(offered);
  const GlibText folder(g_path_get_dirname(path.c_str()));
  const GlibText name(g_path_get_basename(path.c_str()));
  gtk_file_chooser_set_current_folder(chooser, folder.get());
  const GlibText name_utf8(g_filename_to_utf8(name.get(), -1, nullptr, nullptr, nullptr));
  if (name_utf8 != nullptr) gtk_file_chooser_set_current_name(chooser, name_utf8.get());
}

// Asked about the final name, after the default extension was added, which GTK's own question cannot do.
bool AskToReplace(GtkWidget* chooser, const std::string& path) {
  const GlibText name(g_filename_display_basename(path.c_str()));
  const GlibText folder_path(g_path_get_dirname(path.c_str()));
  const GlibText folder(g_filename_display_basename(folder_path.get()));
  GtkWidget* question = gtk_message_dialog_new(
      GTK_WINDOW(chooser), GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), GTK_MESSAGE_QUESTION,
      GTK_BUTTONS_YES_NO, "%s",
      ReplacePlaceholder(GtkText("A file named “%s” already exists.  Do you want to replace it?"), name.get()).c_str());
  gtk_message_dialog_format_secondary_text(
      GTK_MESSAGE_DIALOG(question), "%s",
      ReplacePlaceholder(GtkText("The file already exists in “%s”.  Replacing it will overwrite its contents."),
                         folder.get())
          .c_str());
  gtk_window_set_title(GTK_WINDOW(question), gtk_window_get_title(GTK_WINDOW(chooser)));
  gtk_dialog_set_default_response(GTK_DIALOG(question), GTK_RESPONSE_NO);  // Replacing takes a deliberate choice.
  const int answer = gtk_dialog_run(GTK_DIALOG(question));
  gtk_widget_destroy(question);
  PumpGtk();
  return answer == GTK_RESPONSE_YES;
}

// Every voice stands still while a dialog holds the game, as for any other loss of focus; the voices go
// on once the dialog has closed and handed the focus back. Declared before the dialog, so the dialog is
// gone by the time the sound resumes.
class VoicesPausedForDialog {
 public:
  VoicesPausedForDialog() { PauseAllVoices(); }
  ~VoicesPausedForDialog() { ResumeAllVoices(); }
  VoicesPausedForDialog(const VoicesPausedForDialog&) = delete;
  VoicesPausedForDialog& operator=(const VoicesPausedForDialog&) = delete;
};

// Where the first save dialog opens: the player's documents folder (XDG), else home. Never the game's own
// folder, which is where a chooser without a folder would start.
std::string FirstSaveFolder() {
  const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  if (documents != nullptr && g_file_test(documents, G_FILE_TEST_IS_DIR)) return documents;
  return g_get_home_dir();
}

// The chooser's size: roomy enough for a file list beside the places, yet well inside a small screen (left
// to itself GTK sizes it from the font and fills a 1024 x 768 screen).
constexpr int kChooserWidth = 760;
constexpr int kChooserHeight = 540;

// Where a dialog goes: centred on the game window, inside the work area of the game's monitor
// (dialog_placement.h). SDL tells the game window in device pixels; GDK counts in pixels of its scale.
struct Placement {
  SDL_Window* owner;
  int width, height;  // Wanted, unscaled; 0 x 0: the dialog's own natural size.
};

DialogPlace Where(GtkWidget* dialog, const Placement& placement) {
  DialogSpace space;
  space.game_window = {0, 0, kScreenWidth, kScreenHeight};
  if (placement.owner != nullptr) {
    SDL_GetWindowPosition(placement.owner, &space.game_window.x, &space.game_window.y);
    SDL_GetWindowSize(placement.owner, &space.game_window.width, &space.game_window.height);
  }
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
  space.scale = monitor != nullptr ? std::max(1, gdk_monitor_get_scale_factor(monitor)) : 1;
  const Rect& game = space.game_window;
  if (GdkMonitor* under = gdk_display_get_monitor_at_point(display, (game.x + game.width / 2) / space.scale,
                                                           (game.y + game.height / 2) / space.scale)) {
    monitor = under;
    space.scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
  }
  GdkRectangle work{0, 0, kChooserWidth, kChooserHeight};
  if (monitor != nullptr) gdk_monitor_get_workarea(monitor, &work);
  space.work_area = {work.x * space.scale, work.y * space.scale, work.width * space.scale, work.height * space.scale};
  GtkRequisition minimum{}, natural{};
  gtk_widget_get_preferred_size(dialog, &minimum, &natural);
  // A dialog at its natural size (a message box) is wanted at that size: its minimum is its text wrapped
  // at its narrowest, far taller than it will stand.
  const DialogSize size = placement.width > 0
                              ? DialogSize{placement.width, placement.height, minimum.width, minimum.height}
                              : DialogSize{natural.width, natural.height, natural.width, natural.height};
  return PlaceDialog(space, size);
}

void Place(GtkWidget* dialog, const Placement& placement) {
  const DialogPlace place = Where(dialog, placement);
  const int s = place.scale;
  gtk_window_resize(GTK_WINDOW(dialog), place.rect.width / s, place.rect.height / s);
  gtk_window_move(GTK_WINDOW(dialog), place.rect.x / s, place.rect.y / s);
}

// Before the dialog has a window: where it cannot fit at the desktop's scale (GDK_SCALE=2 on a 768-pixel
// screen), GTK's dialogs are shown at the largest scale where it does from now on. The game's own window
// keeps its scale.
void ChooseScale(GtkWidget* dialog, const Placement& placement) {
  const DialogPlace place = Where(dialog, placement);
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
  const int current = monitor != nullptr ? gdk_monitor_get_scale_factor(monitor) : 1;
  if (place.scale == current || !GDK_IS_X11_DISPLAY(display)) return;
  gdk_x11_display_set_window_scale(display, place.scale);
  Log(("dialogs: shown at scale " + std::to_string(place.scale) + ", since at scale " + std::to_string(current) +
       " they would not fit the screen")
          .c_str());
}

// Sizes the dialog and centres it on the game window, now and again once it is mapped: on mapping, the
// chooser sizes itself afresh from its own defaults, so the placement is repeated after that.
void PlaceOverGame(GtkWidget* dialog, Placement* placement) {
  Place(dialog, *placement);
  g_signal_connect_after(dialog, "map", G_CALLBACK(+[](GtkWidget* widget, gpointer data) {
                           Place(widget, *static_cast<Placement*>(data));
                         }),
                         placement);
}

bool Exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace
}  // namespace kit::sdl

namespace kit {

DialogResult ShowSaveDialog(Window* owner, const SaveDialogRequest& request, char* path, std::size_t path_size,
                            char* title, std::size_t title_size) {
  using namespace sdl;
  if (!StartGtk()) return DialogResult::Failed;
  const VoicesPausedForDialog paused;
  Placement placement{ToSdlWindow(owner), kChooserWidth, kChooserHeight};  // Outlives the dialog.
  GtkWidget* widget =
      gtk_file_chooser_dialog_new(Utf8(request.title_sjis != nullptr ? request.title_sjis : "").c_str(), nullptr,
                                  GTK_FILE_CHOOSER_ACTION_SAVE, GtkText("_Cancel"), GTK_RESPONSE_CANCEL,
                                  GtkText("_Save"), GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(widget);
  if (request.filter_pattern != nullptr) {  // Before measuring: the filter's row adds to the minimum.
    GtkFileFilter* filter = gtk_file_filter_new();  // The chooser takes it over.
    gtk_file_filter_set_name(filter, Utf8(request.filter_name_sjis != nullptr ? request.filter_name_sjis : "").c_str());
    gtk_file_filter_add_pattern(filter, request.filter_pattern);
    gtk_file_chooser_add_filter(chooser, filter);
  }
  ChooseScale(widget, placement);
  const OwnedDialog dialog(widget, owner);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog.widget()), GTK_RESPONSE_ACCEPT);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  const std::string_view offered = OfferedPath(path, path_size);
  if (offered.empty()) {
    gtk_file_chooser_set_current_folder(chooser, FirstSaveFolder().c_str());
  } else {
    Offer(chooser, offered);
  }
  PlaceOverGame(dialog.widget(), &placement);

  // "No" to replacing a file goes back to the chooser, the way GTK's own question does.
  while (true) {
    if (dialog.Run() != GTK_RESPONSE_ACCEPT) return DialogResult::Cancelled;
    const GlibText chosen(gtk_file_chooser_get_filename(chooser));
    if (chosen == nullptr) {
      Log("save dialog: the chosen file has no local path");
      return DialogResult::Failed;
    }
    const std::string final_path = WithDefaultExtension(chosen.get(), request.default_extension);
    if (!FitsBuffers(final_path, path_size, title_size)) {
      Log("save dialog: the chosen path is too long to keep");
      return DialogResult::Failed;
    }
    if (Exists(final_path) && !AskToReplace(dialog.widget(), final_path)) continue;
    return FitChosenPath(final_path, path, path_size, title, title_size) ? DialogResult::Chosen
                                                                          : DialogResult::Failed;
  }
}

void ShowErrorBox(Window* owner, const char* text_sjis, const char* caption_sjis) {
  using namespace sdl;
  const std::string text = Utf8(text_sjis != nullptr ? text_sjis : "");
  const std::string caption = Utf8(caption_sjis != nullptr ? caption_sjis : "");
  const VoicesPausedForDialog paused;
  if (!StartGtk()) {
    // SDL's own box garbles Japanese under X11, so the log keeps the message as well.
    const std::string sjis = text_sjis != nullptr ? text_sjis : "";
    LogLine(std::uint32_t(ReadClock()), ("error box: " + sjis.substr(0, sjis.find('\n'))).c_str());  // One line.
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption.c_str(), text.c_str(), ToSdlWindow(owner));
    return;
  }
  GtkWidget* widget =
      gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s", text.c_str());
  Placement placement{ToSdlWindow(owner), 0, 0};  // Its own size, where it fits.
  ChooseScale(widget, placement);
  const OwnedDialog box(widget, owner);
  gtk_window_set_title(GTK_WINDOW(box.widget()), caption.c_str());
  PlaceOverGame(box.widget(), &placement);
  box.Run();
}

}  // namespace kit
