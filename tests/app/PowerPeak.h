// The strongest partial of a sound, for comparing recordings or renders made at different rates.
#pragma once

#include "fft.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <utility>
#include <vector>

namespace vqtest
{

// Adds the power spectrum of `window` samples of `x` from `start` on (Hann window) to `power`.
inline void AddPowerSpectrum(const std::vector<double>& x, size_t start, size_t window,
                             std::vector<double>& power)
{
  std::vector<std::complex<double>> frame(window);
  for (size_t k = 0; k < window && start + k < x.size(); ++k)
  {
    const double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(k) / window);
    frame[k] = x[start + k] * hann;
  }
  vqtools::fft_in_place(frame);
  power.resize(window / 2, 0.0);
  for (size_t k = 0; k < window / 2; ++k)
    power[k] += std::norm(frame[k]);
}

// The frequency of the strongest peak of `power` (of a window of 2 * power.size() samples at `rate`) between
// `lowHz` and `highHz`, placed between bins by a parabola through the log magnitudes.
inline double StrongestPartial(const std::vector<double>& power, double rate, double lowHz, double highHz)
{
  const double binHz = rate / (2.0 * static_cast<double>(power.size()));
  const size_t low = static_cast<size_t>(lowHz / binHz);
  const size_t high = std::min(static_cast<size_t>(highHz / binHz), power.size() - 2);
  size_t best = low;
  for (size_t k = low; k <= high; ++k)
    if (power[k] > power[best]) best = k;
  const double a = std::log(power[best - 1] + 1e-30);
  const double b = std::log(power[best] + 1e-30);
  const double c = std::log(power[best + 1] + 1e-30);
  const double shift = (a - c) / (2.0 * (a - 2.0 * b + c));
  return (static_cast<double>(best) + shift) * binHz;
}

} // namespace vqtest
