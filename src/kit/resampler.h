// A voice's rate converter for the shared mixer: it pulls the voice's frames at the sound's rate through
// a callback as it needs them and gives them at the output rate. Made and started again by the game
// thread, read by the audio thread; the mixer takes any Resampler, so a test can watch or break one.
#pragma once

#include <functional>
#include <memory>

namespace kit {

class Resampler {
 public:
  // Points `frames` at the next input frames (interleaved floats in [-1, 1)) and returns how many; 0 at
  // the end of the input. Called from inside Read.
  using Pull = long (*)(void* data, float** frames);

  virtual ~Resampler() = default;
  // Up to `frames` frames at `ratio` (output rate / input rate) into `out`: fewer only once the input
  // has ended and its last frames are out; -1 on an error, which Error() then names.
  virtual long Read(double ratio, long frames, float* out) = 0;
  // Forgets all input and output so far, for the voice's next play; false when it cannot.
  virtual bool Restart() = 0;
  virtual const char* Error() const = 0;
};

// libsamplerate's medium sinc converter for `channels` channels, pulling with `pull` and `data`; nothing
// when it cannot be made, and then `why` (when given) says why.
std::unique_ptr<Resampler> MakeSincResampler(int channels, Resampler::Pull pull, void* data, const char** why);

// Whether a converter takes `ratio` (output rate / input rate).
bool IsResampleRatioValid(double ratio);

// What the mixer makes its converters with: MakeSincResampler, or a test's own.
using ResamplerMaker = std::function<std::unique_ptr<Resampler>(int channels, Resampler::Pull pull, void* data,
                                                                 const char** why)>;

}  // namespace kit
