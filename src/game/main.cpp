// Process entry: the game's exit status is 0 after a normal close and 255 when the platform could not start.
#include "game_main.h"

int main() { return RunGame() == 0 ? 0 : 255; }
