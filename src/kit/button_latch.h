// Mouse buttons as the game samples them, for the backends that see presses and releases as events: a
// press is latched until the next sample, because a press and its release often arrive in the same pump
// and would otherwise never be seen.
#pragma once

namespace kit {

class ButtonLatch {
 public:
  void Down(int bits) {
    held_ |= bits;
    latched_ |= bits;
  }
  void Up(int bits) { held_ &= ~bits; }
  // Nothing held or latched: after focus moved away, where releases go to another window.
  void Forget() {
    held_ = 0;
    latched_ = 0;
  }
  // The buttons held now plus those pressed since the last sample (kLeftButton, ...).
  int Sample() {
    const int bits = held_ | latched_;
    latched_ = 0;
    return bits;
  }

 private:
  int held_ = 0;     // Buttons down now, as of the events pumped so far.
  int latched_ = 0;  // Buttons pressed since the last sample.
};

}  // namespace kit
