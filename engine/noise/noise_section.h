// The noise section of a voice: looping noise recordings through an envelope-following band-pass,
// scaled by the noise envelope and volume, with its stereo width set.
#pragma once

#include <cstdint>

#include "Ondrel/blocks/stereo.h"
#include "Ondrel/blocks/svf.h"
#include "noise/noise_bank.h"

namespace vq
{

struct NoiseSection
{
  // Built with the voice template; every voice has its own players over the process's one decoded copy
  // of the recordings.
  NoiseBank bank = NoiseBank::from_builtin_recordings();
  ondrel::Svf low_pass_l;
  ondrel::Svf low_pass_r;
  ondrel::Svf high_pass_l;
  ondrel::Svf high_pass_r;
  uint64_t type = 0; // kParamNoiseType: the player that sounds; beyond the last means the last
  double volume = 0.0;
  double width = 0.0;
  double filter_freq = 0.0;
  double filter_width = 0.0;
  double filter_env_depth = 0.0;
};

// [audio-thread] Restarts every player and clears the filters (voice reset and every note start).
void noise_reset(NoiseSection& noise);

// [audio-thread] One sample, from the shaped noise envelope e_n: the pair N. Only the selected player
// moves. No allocation.
ondrel::Stereo noise_step(NoiseSection& noise, double e_n, double sr);

// The filter edges in Hz for one sample, as noise_step computes them.
struct NoiseCutoffs
{
  double upper;
  double lower;
};
NoiseCutoffs noise_cutoffs(const NoiseSection& noise, double e_n);

} // namespace vq
