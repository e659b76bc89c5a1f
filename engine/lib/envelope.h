// The voice's amplitude envelopes (metal and noise): a value that starts at 1.0 at a note start and
// falls in a straight line to 0, shaped by a power curve.
#pragma once

#include <cmath>

namespace vq
{

struct AmpEnvelope
{
  double value = 0.0;
  double decay = 0.0; // 0..1; the fall lasts decay^4 * 12 + 0.05 seconds
  double curve = 0.0; // 0..1; sets the shaping exponent
};

// [audio-thread] One step; velocity_factor scales only the decay-dependent part of the fall time.
// An ended envelope stays at 0, and a value that would drop below 0 or become NaN is 0.
double envelope_step(AmpEnvelope& env, double velocity_factor, double sr);

// What one step takes off: 1 / (fall time × sr). Decay, velocity and rate hold for a whole block, so the
// voice takes it once per block and steps with envelope_step_by.
double envelope_fall(const AmpEnvelope& env, double velocity_factor, double sr);

// [audio-thread] envelope_step with a fall from envelope_fall.
inline double envelope_step_by(AmpEnvelope& env, double fall)
{
  if (env.value == 0.0) return env.value;
  const double next = env.value - fall;
  env.value = (next < 0.0 || std::isnan(next)) ? 0.0 : next;
  return env.value;
}

// The shaped value value^exponent. An ended envelope (exactly +0) with a positive exponent shapes to +0,
// which is what pow gives, without the call.
inline double envelope_shape(double value, double exponent)
{
  if (value == 0.0 && !std::signbit(value) && exponent > 0.0) return 0.0;
  return std::pow(value, exponent);
}

// Shaping exponents of the two envelopes for a curve setting u.
double metal_curve_exponent(double u);
double noise_curve_exponent(double u);

} // namespace vq
