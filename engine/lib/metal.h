// The metal section: square-wave oscillators at fixed non-integer ratios that frequency-modulate one
// another, mixed to stereo by sums and products and band-limited by a two-stage one-pole band-pass.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include "Ondrel/blocks/exact_math.h"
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

struct MetalType;

// What the section's samples share within one block: the settings and the base frequency change only
// between blocks, so the type's row, the oscillators' plain frequencies and the lower filter edge are
// taken once per block.
struct MetalBlock
{
  const MetalType* type;
  double sr;
  double unit;                           // frequency unit B
  std::array<double, 8> ratio_frequency; // r_i × B
  double half_width;
  double a_lo; // lower edge coefficient
  // The upper edge follows the envelope, but stands still once the envelope has ended or when the
  // envelope depth is 0: its coefficient is kept with the edge it was made for.
  double c_hi = std::numeric_limits<double>::quiet_NaN();
  double a_hi = 0.0;
};

// Zeroes phases, feedback, the three smoothers and the filter states; keeps every setting.
void metal_clear(MetalSection& metal);

// [audio-thread] The block's shared values; b is the base frequency in Hz.
MetalBlock metal_block(const MetalSection& metal, double b, double sr);

// [audio-thread] One sample. e_m is the shaped metal envelope, tone_factor the velocity's share of the
// tone term (1 unless the velocity mode asks for it), envelope_ended whether the envelope's value is 0
// (it then stays 0 until the next note start). The smoothers must already have stepped for this sample.
ondrel::Stereo metal_sample(MetalSection& metal, MetalBlock& block, double e_m, double tone_factor,
                            bool envelope_ended);

// One sample on its own block: metal_block then metal_sample.
ondrel::Stereo metal_step(MetalSection& metal, double b, double e_m, double tone_factor, double sr);

// The two-sided polynomial band-limiting correction at phase t for increment dt.
inline double band_limit_correction(double t, double dt)
{
  // A zero increment has no transition window; dividing by it would give infinities.
  if (dt == 0.0) return 0.0;
  double r = 0.0;
  if (t < dt)
  {
    const double x = t / dt;
    r = 2.0 * x - x * x - 1.0;
  }
  else if (t > 1.0 - dt)
  {
    const double x = (t - 1.0) / dt;
    r = x * x + 2.0 * x + 1.0;
  }
  else
  {
    return 0.0;
  }
  // A negative phase against a vanishing increment can overflow the square.
  return std::isfinite(r) ? r : 0.0;
}

// The band-limited square at phase t for increment dt: +1 below half the cycle, else -1, plus
// R(t, dt) − R(fmod(t + 0.5, 1), dt). Both corrections are 0 outside their windows, so their window
// tests come first and the common case is the plain square.
inline double band_limited_square(double t, double dt)
{
  const double naive = t < 0.5 ? 1.0 : -1.0;
  const double shifted = ondrel::fmod1(t + 0.5);
  const double upper = 1.0 - dt;
  if (!(t < dt || t > upper || shifted < dt || shifted > upper)) return naive;
  return naive + band_limit_correction(t, dt) - band_limit_correction(shifted, dt);
}

// The one-pole coefficient of a filter edge c (0..1) at rate sr, held where the stage stays stable.
double metal_filter_coefficient(double c, double sr);

} // namespace vq
