// The noise section's players: one looping, randomly jumping player per built-in recording, and the
// decoding of a recording image into the frames a player plays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Ondrel/blocks/looped_random_jump_sample.h"
#include "Ondrel/blocks/stereo.h"

namespace vq
{

// [ui-thread] Decodes a 24-bit RIFF/WAVE image into stereo frames: each sample s becomes
// s * 2^-22 * gain (full scale +-2.0 before the gain); samples are paired in file order and a trailing
// odd one is dropped. Throws std::runtime_error when the image is not readable 24-bit PCM. Allocates.
std::vector<ondrel::Stereo> decode_noise_recording(const uint8_t* image, size_t length, double gain);

struct NoiseBank
{
  // Indexed by noise type.
  std::vector<ondrel::LoopedRandomJumpSample> players;

  // [ui-thread] A player for every built-in recording, in noise-type order. The recordings are decoded
  // once per process and shared read-only by every bank. Allocates.
  static NoiseBank from_builtin_recordings();

  // [audio-thread] Restarts every player.
  void reset();
};

} // namespace vq
