// The voice's amplitude envelopes (metal and noise): a value that starts at 1.0 at a note start and
// falls in a straight line to 0, shaped by a power curve.
#pragma once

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

// Shaping exponents of the two envelopes for a curve setting u.
double metal_curve_exponent(double u);
double noise_curve_exponent(double u);

} // namespace vq
