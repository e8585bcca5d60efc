// The game's entry point: start-up, the paced frame loop and shut-down.
#pragma once

// 0 after the window was closed, -1 when the platform could not start.
int RunGame();
