// The metal section: square-wave oscillators at fixed non-integer ratios that frequency-modulate one
// another, mixed to stereo by sums and products and band-limited by a two-stage one-pole band-pass.
#pragma once

#include <array>
#include <cstdint>

#include "Ondrel/blocks/smoother.h"
#include "Ondrel/blocks/stereo.h"

namespace vq
{

struct MetalSection
{
  static constexpr int kMaxOscillators = 8;

  // Oscillator phases, nominally [0, 1); strong negative modulation can make them negative.
  std::array<double, kMaxOscillators> phases{};
  // Left by one sample for the next, in [-1, 1].
  double feedback = 0.0;
  ondrel::Smoother volume_smoothed;
  ondrel::Smoother tone_smoothed;
  ondrel::Smoother mod_smoothed;

  uint64_t type = 0;        // kParamMetalType; 5 and above sound as the last type
  double volume = 0.0;      // kParamMetalAmpVolume, target
  double tone = 0.0;        // kParamMetalTone, target
  double width = 1.0;       // kParamMetalWidth
  double mod = 0.0;         // kParamMetalMod, target
  double filter_freq = 0.0; // kParamMetalFilterFreq
  double filter_width = 0.0;
  double filter_env_depth = 0.0;

  // One-pole states: upper left, lower left, upper right, lower right.
  std::array<double, 4> filter{};
};

// Zeroes phases, feedback, the three smoothers and the filter states; keeps every setting.
void metal_clear(MetalSection& metal);

// [audio-thread] One sample. b is the base frequency in Hz, e_m the shaped metal envelope, tone_factor
// the velocity's share of the tone term (1 unless the velocity mode asks for it). The smoothers must
// already have stepped for this sample.
ondrel::Stereo metal_step(MetalSection& metal, double b, double e_m, double tone_factor, double sr);

// The two-sided polynomial band-limiting correction at phase t for increment dt.
double band_limit_correction(double t, double dt);

// The one-pole coefficient of a filter edge c (0..1) at rate sr, held where the stage stays stable.
double metal_filter_coefficient(double c, double sr);

} // namespace vq
