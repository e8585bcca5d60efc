// Placeholder dialogs until the GTK ones arrive: the save dialog reports that it could not be shown and
// the error box shows nothing.
#include "kit.h"

namespace kit {

DialogResult ShowSaveDialog(Window* /*owner*/, const SaveDialogRequest& /*request*/, char* /*path*/,
                            std::size_t /*path_size*/, char* /*title*/, std::size_t /*title_size*/) {
  return DialogResult::Failed;
}

void ShowErrorBox(Window* /*owner*/, const char* /*text_sjis*/, const char* /*caption_sjis*/) {}

}  // namespace kit
