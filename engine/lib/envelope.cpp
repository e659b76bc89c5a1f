#include "lib/envelope.h"

#include <cmath>

namespace vq
{

double envelope_step(AmpEnvelope& env, double velocity_factor, double sr)
{
  if (env.value == 0.0) return env.value;
  const double d = env.decay;
  const double d4 = d * d * d * d;
  // fmax also turns a NaN time (from a NaN decay) into the floor.
  const double seconds = std::fmax(velocity_factor * d4 * 12.0 + 0.05, 0.0001);
  const double next = env.value - 1.0 / (seconds * sr);
  env.value = (next < 0.0 || std::isnan(next)) ? 0.0 : next;
  return env.value;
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
