#include "Ondrel/blocks/svf.h"

#include "Ondrel/blocks/exact_math.h"

#include <cmath>
#include <numbers>

namespace ondrel
{

void Svf::refresh(double cutoff, double q, double sample_rate)
{
  // A NaN never equals itself, so a NaN cutoff or rate is always taken afresh.
  if (cutoff == tangent_cutoff && sample_rate == tangent_rate)
  {
    if (q != factors_q) derive_factors(q);
    return;
  }
  tangent_cutoff = cutoff;
  tangent_rate = sample_rate;
  // The tangent repeats every pi, so shifting by one whole period keeps the value while letting a
  // single clamp hold both ends: fmax turns a NaN ratio into the lower bound.
  const double u = ondrel::fmin(ondrel::fmax(cutoff / sample_rate + 1.0, 1.0001), 1.4449);
  g = 2.0 * std::tan(std::numbers::pi * u);
  derive_factors(q);
}

void Svf::derive_factors(double q)
{
  const double gg = g * g;
  const double n = g / q + gg;
  a = gg / n;
  b = n / (gg * 0.25 + (g / q) * 0.5 + 1.0);
  factors_q = q;
}

} // namespace ondrel
