// The save dialog and the error box as modal dialogs in the page; the game's loop holds while they are
// open. A page has no folders: the chosen "path" is a file name, and the receipt becomes a download.
#include <cstdlib>
#include <memory>
#include <string>

#include "save_path.h"
#include "web/web_backend.h"

namespace kit::web {
namespace {

struct FreeDeleter {
  void operator()(char* text) const { std::free(text); }
};

// Why a typed name cannot be saved under, for the player (shown under the error box that follows), or
// nullptr for a name the browser can save under as it was typed: not empty, no folder separators, no
// control codes.
const char* NameProblem(const std::string& name) {
  if (name.empty()) return "ファイル名が入力されていません。 (The file name is empty.)";
  for (const unsigned char c : name) {
    if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F)
      return "ファイル名に / \\ や制御文字は使えません。 (A file name cannot contain / \\ or control characters.)";
  }
  return nullptr;
}

}  // namespace
}  // namespace kit::web

namespace kit {

DialogResult ShowSaveDialog(Window* /*owner*/, const SaveDialogRequest& request, char* path, std::size_t path_size,
                            char* title, std::size_t title_size) {
  const std::string offered(PathNamePart(OfferedPath(path, path_size)));
  const std::string dialog_title = Utf8(request.title_sjis != nullptr ? request.title_sjis : "");
  const std::string filter = Utf8(request.filter_name_sjis != nullptr ? request.filter_name_sjis : "");
  const std::unique_ptr<char, web::FreeDeleter> typed(
      web_save_dialog(dialog_title.c_str(), filter.c_str(), offered.c_str()));
  if (typed == nullptr) return DialogResult::Cancelled;
  const std::string name = typed.get();
  if (const char* problem = web::NameProblem(name)) {
    web::Log("save dialog: not a file name");
    web_error_reason(problem);
    return DialogResult::Failed;
  }
  const std::string chosen = WithDefaultExtension(name, request.default_extension);
  if (!FitChosenPath(chosen, path, path_size, title, title_size)) {
    web::Log("save dialog: the name is too long to keep");
    web_error_reason("ファイル名が長すぎます。 (The file name is too long.)");
    return DialogResult::Failed;
  }
  return DialogResult::Chosen;
}

void ShowErrorBox(Window* /*owner*/, const char* text_sjis, const char* caption_sjis) {
  const std::string text = Utf8(text_sjis != nullptr ? text_sjis : "");
  const std::string caption = Utf8(caption_sjis != nullptr ? caption_sjis : "");
  web_error_box(text.c_str(), caption.c_str());
}

}  // namespace kit
