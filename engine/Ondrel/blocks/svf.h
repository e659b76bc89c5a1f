// The engine's second-order filter: a two-state state-variable filter with low-pass, band-pass and
// high-pass outputs, whose tangent coefficient is refreshed only every sixteenth call.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace ondrel
{

struct Svf
{
  static constexpr uint64_t kRefreshInterval = 16;

  double s1 = 0.0;
  double s2 = 0.0;
  // Twice the tangent of the prewarped frequency, cached between refreshes.
  double g = 0.0;
  // Calls since the coefficient was last computed.
  uint64_t counter = 0;
  // The two factors the steps use, derived from g and q; they change only when g is refreshed or the
  // filter's user passes another q (the vovel's quality follows its type), so they are kept with the q
  // they were made for instead of being derived again in every call.
  double a = 0.0;
  double b = 0.0;
  double factors_q = 0.0;
  // The cutoff and rate g was last computed from: a settled cutoff refreshes to the same tangent, so it
  // is not taken again.
  double tangent_cutoff = std::numeric_limits<double>::quiet_NaN();
  double tangent_rate = std::numeric_limits<double>::quiet_NaN();

  // Forgets everything, so the next call recomputes the coefficient.
  void clear()
  {
    s1 = 0.0;
    s2 = 0.0;
    g = 0.0;
    counter = 0;
    tangent_cutoff = std::numeric_limits<double>::quiet_NaN();
  }

  // [audio-thread] One sample each; an instance is driven by one of the three for its whole life.
  // q is a positive constant chosen by the user of the filter.
  double low_pass(double x, double cutoff, double q, double sample_rate)
  {
    step_factors(cutoff, q, sample_rate);
    // Only the low-pass heals a blown-up state; the other outputs keep it until clear().
    if (!std::isfinite(s1)) s1 = 0.0;
    if (!std::isfinite(s2)) s2 = 0.0;
    const double h = x - s1 - s2;
    const double out = (a * s1 + s2) + (b * a * 0.25) * h;
    advance(h);
    return out;
  }

  double band_pass(double x, double cutoff, double q, double sample_rate)
  {
    step_factors(cutoff, q, sample_rate);
    const double h = x - s1 - s2;
    const double out = s1 * (1.0 - a) + (b * (1.0 - a) * 0.5) * h;
    advance(h);
    return out;
  }

  double high_pass(double x, double cutoff, double q, double sample_rate)
  {
    step_factors(cutoff, q, sample_rate);
    const double h = x - s1 - s2;
    const double out = h * (a * b * 0.25 + (1.0 - b * 0.5));
    advance(h);
    return out;
  }

private:
  void step_factors(double cutoff, double q, double sample_rate)
  {
    if (counter % kRefreshInterval == 0)
    {
      refresh(cutoff, q, sample_rate);
      counter = 1;
      return;
    }
    counter += 1;
    if (q != factors_q) derive_factors(q);
  }

  void advance(double h)
  {
    const double old_s1 = s1;
    s1 = s1 + b * h;
    s2 = s2 + a * old_s1;
  }

  // The tangent of the cutoff and the factors from it.
  void refresh(double cutoff, double q, double sample_rate);
  void derive_factors(double q);
};

} // namespace ondrel
