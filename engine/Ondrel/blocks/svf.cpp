#include "Ondrel/blocks/svf.h"

#include <cmath>
#include <numbers>

namespace ondrel
{

Svf::Factors Svf::factors(double cutoff, double q, double sample_rate)
{
  if (counter % kRefreshInterval == 0)
  {
    // The tangent repeats every pi, so shifting by one whole period keeps the value while letting a
    // single clamp hold both ends: fmax turns a NaN ratio into the lower bound.
    const double u = std::fmin(std::fmax(cutoff / sample_rate + 1.0, 1.0001), 1.4449);
    g = 2.0 * std::tan(std::numbers::pi * u);
    counter = 1;
  }
  else
  {
    counter += 1;
  }
  const double gg = g * g;
  const double n = g / q + gg;
  const double a = gg / n;
  const double b = n / (gg * 0.25 + (g / q) * 0.5 + 1.0);
  return {a, b};
}

double Svf::low_pass(double x, double cutoff, double q, double sample_rate)
{
  const Factors f = factors(cutoff, q, sample_rate);
  // Only the low-pass heals a blown-up state; the other outputs keep it until clear().
  if (!std::isfinite(s1)) s1 = 0.0;
  if (!std::isfinite(s2)) s2 = 0.0;
  const double h = x - s1 - s2;
  const double out = (f.a * s1 + s2) + (f.b * f.a * 0.25) * h;
  const double old_s1 = s1;
  s1 = s1 + f.b * h;
  s2 = s2 + f.a * old_s1;
  return out;
}

double Svf::band_pass(double x, double cutoff, double q, double sample_rate)
{
  const Factors f = factors(cutoff, q, sample_rate);
  const double h = x - s1 - s2;
  const double out = s1 * (1.0 - f.a) + (f.b * (1.0 - f.a) * 0.5) * h;
  const double old_s1 = s1;
  s1 = s1 + f.b * h;
  s2 = s2 + f.a * old_s1;
  return out;
}

double Svf::high_pass(double x, double cutoff, double q, double sample_rate)
{
  const Factors f = factors(cutoff, q, sample_rate);
  const double h = x - s1 - s2;
  const double out = h * (f.a * f.b * 0.25 + (1.0 - f.b * 0.5));
  const double old_s1 = s1;
  s1 = s1 + f.b * h;
  s2 = s2 + f.a * old_s1;
  return out;
}

} // namespace ondrel
