// libsamplerate behind the mixer's Resampler, in callback mode: the converter asks for input when its
// filter needs more, so a loop's seam passes through the filter like any other frame.
#include "resampler.h"

#include <samplerate.h>

namespace kit {
namespace {

// A 9 kHz tone in a 22.05 kHz sound keeps its level, and its image is removed: libsamplerate's fastest
// sinc filter passes only 80 % of the band up to the input's Nyquist frequency (8.8 kHz there).
constexpr int kConverter = SRC_SINC_MEDIUM_QUALITY;

class SincResampler final : public Resampler {
 public:
  explicit SincResampler(SRC_STATE* state) : state_(state) {}
  ~SincResampler() override { src_delete(state_); }
  SincResampler(const SincResampler&) = delete;
  SincResampler& operator=(const SincResampler&) = delete;

  long Read(double ratio, long frames, float* out) override {
    const long made = src_callback_read(state_, ratio, frames, out);
    // An error may come back as -1 or as a short read with the state's error set.
    if (made < 0 || (made < frames && src_error(state_) != 0)) return Fail(src_error(state_)), -1;
    return made;
  }
  bool Restart() override {
    const int error = src_reset(state_);
    if (error != 0) Fail(error);
    return error == 0;
  }
  const char* Error() const override { return error_; }

 private:
  void Fail(int error) { error_ = error != 0 ? src_strerror(error) : "an error libsamplerate did not name"; }

  SRC_STATE* state_;
  const char* error_ = "no error";
};

}  // namespace

bool IsResampleRatioValid(double ratio) { return src_is_valid_ratio(ratio) != 0; }

std::unique_ptr<Resampler> MakeSincResampler(int channels, Resampler::Pull pull, void* data, const char** why) {
  int error = 0;
  SRC_STATE* state = src_callback_new(pull, kConverter, channels, &error, data);
  if (state == nullptr) {
    if (why != nullptr) *why = error != 0 ? src_strerror(error) : "libsamplerate gave no converter";
    return nullptr;
  }
  return std::make_unique<SincResampler>(state);
}

}  // namespace kit
