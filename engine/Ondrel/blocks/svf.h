// The engine's second-order filter: a two-state state-variable filter with low-pass, band-pass and
// high-pass outputs, whose tangent coefficient is refreshed only every sixteenth call.
#pragma once

#include <bit>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <limits>

#include "Ondrel/blocks/stereo.h"

namespace ondrel
{

struct Svf
{
  static constexpr uint64_t kRefreshInterval = 16;
  // Two doubles in one SSE2 register: the left and right channel of a stereo pair.
  using Lanes = double __attribute__((vector_size(16)));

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
    heal();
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

  // [audio-thread] The same steps for a stereo pair: two filters that are always driven together with one
  // cutoff and one q and cleared together, so their coefficients never differ. The coefficient work is
  // done once, and the two channels' arithmetic runs side by side, each lane with the same IEEE
  // operations in the same order as the single-filter step.
  static Stereo low_pass(Svf& left, Svf& right, Stereo x, double cutoff, double q, double sample_rate)
  {
    return step_pair(left, right, x, cutoff, q, sample_rate, true,
                     [](Lanes s1, Lanes s2, Lanes h, double a, double b)
                     { return (a * s1 + s2) + (b * a * 0.25) * h; });
  }

  static Stereo band_pass(Svf& left, Svf& right, Stereo x, double cutoff, double q, double sample_rate)
  {
    return step_pair(left, right, x, cutoff, q, sample_rate, false,
                     [](Lanes s1, Lanes, Lanes h, double a, double b)
                     { return s1 * (1.0 - a) + (b * (1.0 - a) * 0.5) * h; });
  }

  static Stereo high_pass(Svf& left, Svf& right, Stereo x, double cutoff, double q, double sample_rate)
  {
    return step_pair(left, right, x, cutoff, q, sample_rate, false,
                     [](Lanes, Lanes, Lanes h, double a, double b)
                     { return h * (a * b * 0.25 + (1.0 - b * 0.5)); });
  }

private:
  // Only the low-pass heals a blown-up state; the other outputs keep it until clear().
  void heal()
  {
    if (!std::isfinite(s1)) s1 = 0.0;
    if (!std::isfinite(s2)) s2 = 0.0;
  }

  // heal() for both lanes at once: x - x is exactly 0 for every finite x (a subnormal too, whether or not
  // it reads as zero) and NaN otherwise, so the comparison keeps a finite lane's bits and turns the others
  // into +0.0.
  static Lanes finite_or_zero(Lanes x)
  {
    using Mask = int64_t __attribute__((vector_size(16)));
    const Mask finite = (x - x) == Lanes{0.0, 0.0};
    return std::bit_cast<Lanes>(std::bit_cast<Mask>(x) & finite);
  }

  // Returns whether the factors (or the tangent) changed.
  bool step_factors(double cutoff, double q, double sample_rate)
  {
    if (counter % kRefreshInterval == 0)
    {
      refresh(cutoff, q, sample_rate);
      counter = 1;
      return true;
    }
    counter += 1;
    if (q == factors_q) return false;
    derive_factors(q);
    return true;
  }

  // The right filter would compute exactly what the left one does, so it takes the left one's result.
  static void share_factors(Svf& left, Svf& right, double cutoff, double q, double sample_rate)
  {
    assert(left.counter == right.counter && "a stereo pair is stepped and cleared together");
    if (left.step_factors(cutoff, q, sample_rate))
    {
      right.g = left.g;
      right.a = left.a;
      right.b = left.b;
      right.factors_q = left.factors_q;
      right.tangent_cutoff = left.tangent_cutoff;
      right.tangent_rate = left.tangent_rate;
    }
    right.counter = left.counter;
  }

  // One step of a stereo pair; output gives the filter's output from the states before the step, the
  // input term h and the factors, exactly as the single-filter step writes it.
  template <class Output>
  static Stereo step_pair(Svf& left, Svf& right, Stereo x, double cutoff, double q, double sample_rate,
                          bool heal_states, Output output)
  {
    share_factors(left, right, cutoff, q, sample_rate);
    const double a = left.a;
    const double b = left.b;
    Lanes s1{left.s1, right.s1};
    Lanes s2{left.s2, right.s2};
    // Both states are written below, so the healed values need not be stored back.
    if (heal_states)
    {
      s1 = finite_or_zero(s1);
      s2 = finite_or_zero(s2);
    }
    const Lanes h = Lanes{x.l, x.r} - s1 - s2;
    const Lanes out = output(s1, s2, h, a, b);
    const Lanes new_s1 = s1 + b * h;
    const Lanes new_s2 = s2 + a * s1;
    left.s1 = new_s1[0];
    right.s1 = new_s1[1];
    left.s2 = new_s2[0];
    right.s2 = new_s2[1];
    return {out[0], out[1]};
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
