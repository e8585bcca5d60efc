// Frame pacing on a 31-bit millisecond clock.
#pragma once

namespace game {

constexpr int kFrameMilliseconds = 16;

// How long to sleep so a frame lasts at least 16 ms; never more than 16, also when the clock wrapped
// between the two readings.
int PacingSleepMs(int frame_start_ms, int now_ms);

}  // namespace game
