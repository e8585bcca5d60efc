/*
 * Computes the rest of a 16 ms frame: from 0x7FFFFFFA to 4 is 10 ms elapsed, leaving 6.
 */
#include "pacing.h"

#include <cstdint>

namespace game {

int PacingSleepMs(int frame_start_ms, int now_ms) {
  const std::uint32_t elapsed =
      (static_cast<std::uint32_t>(now_ms) - static_cast<std::uint32_t>(frame_start_ms)) & 0x7FFFFFFFu;
  return elapsed < kFrameMilliseconds ? kFrameMilliseconds - static_cast<int>(elapsed) : 0;
}

}  // namespace game
