// The player's own folder for the game's state, where the log goes when neither the start folder nor the
// program's folder can be written: $XDG_STATE_HOME/netaporon, by default ~/.local/state/netaporon.
#include <cstdlib>
#include <string>

#include "sdl/sdl_backend.h"

namespace kit::sdl {

std::string StateFolder() {
  // A relative XDG_STATE_HOME is to be ignored.
  const char* state_home = std::getenv("XDG_STATE_HOME");
  if (state_home != nullptr && state_home[0] == '/') return std::string(state_home) + "/netaporon";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return std::string(home) + "/.local/state/netaporon";
  return {};
}

}  // namespace kit::sdl
