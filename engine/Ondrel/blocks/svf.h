// The engine's second-order filter: a two-state state-variable filter with low-pass, band-pass and
// high-pass outputs, whose tangent coefficient is refreshed only every sixteenth call.
#pragma once

#include <cstdint>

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

  // Forgets everything, so the next call recomputes the coefficient.
  void clear()
  {
    s1 = 0.0;
    s2 = 0.0;
    g = 0.0;
    counter = 0;
  }

  // [audio-thread] One sample each; an instance is driven by one of the three for its whole life.
  // q is a positive constant chosen by the user of the filter.
  double low_pass(double x, double cutoff, double q, double sample_rate);
  double band_pass(double x, double cutoff, double q, double sample_rate);
  double high_pass(double x, double cutoff, double q, double sample_rate);

private:
  struct Factors
  {
    double a;
    double b;
  };
  Factors factors(double cutoff, double q, double sample_rate);
};

} // namespace ondrel
