#include "lib/envelope.h"

#include <cmath>

namespace vq
{

double envelope_fall(const AmpEnvelope& env, double velocity_factor, double sr)
{
  const double d = env.decay;
  const double d4 = d * d * d * d;
  // fmax also turns a NaN time (from a NaN decay) into the floor.
  const double seconds = std::fmax(velocity_factor * d4 * 12.0 + 0.05, 0.0001);
  return 1.0 / (seconds * sr);
}

double envelope_step(AmpEnvelope& env, double velocity_factor, double sr)
{
  return envelope_step_by(env, envelope_fall(env, velocity_factor, sr));
}

double metal_curve_exponent(double u)
{
  return 1.0 / (0.5 - u * 0.95 * 0.8 * 0.5) - 1.0;
}

double noise_curve_exponent(double u)
{
  return 1.0 / (0.5 - u * 0.6 * 0.5) - 1.0;
}

} // namespace vq
