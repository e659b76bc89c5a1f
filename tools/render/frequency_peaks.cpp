/*
 * Finds the strongest spectral peaks of one channel. A Hann-windowed power-of-two slice is
 * transformed in place, and the local maxima of its magnitude spectrum are refined between bins
 * and collected. They are then sorted, cut to count and rescaled to decibels below the strongest.
 */
#include "frequency_peaks.h"

#include "fft.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace vqrender
{

std::vector<Peak> strongest_peaks(const std::vector<double>& samples, size_t start, double rate, size_t count)
{
  if (start >= samples.size()) return {};
  size_t n = 1;
  // Takes the largest power of two that fits, capped at 65536; for example, 1000 frames left gives
  // 512.
  while (n * 2 <= samples.size() - start && n * 2 <= 65536)
    n *= 2;
  if (n < kMinSpectrumFrames) return {};
  std::vector<std::complex<double>> a(n);
  for (size_t i = 0; i < n; ++i)
  {
    const double w =
        0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n));
    a[i] = samples[start + i] * w;
  }
  vqtools::fft_in_place(a);
  std::vector<double> mag(n / 2);
  for (size_t i = 0; i < n / 2; ++i)
    mag[i] = std::abs(a[i]) + 1e-30;

  std::vector<Peak> peaks;
  double top = 0.0;
  for (size_t i = 2; i + 1 < mag.size(); ++i)
  {
    if (mag[i] > mag[i - 1] && mag[i] >= mag[i + 1])
    {
      const double l = std::log(mag[i - 1]), c = std::log(mag[i]), r = std::log(mag[i + 1]);
      const double denom = l - 2.0 * c + r;
      // A parabola through the log magnitudes: l=0, c=2, r=1 gives denom −3 and a shift of 1/6
      // toward the right bin.
      const double shift = denom != 0.0 ? 0.5 * (l - r) / denom : 0.0;
      peaks.push_back({(static_cast<double>(i) + shift) * rate / static_cast<double>(n), mag[i]});
      top = std::max(top, mag[i]);
    }
  }
  // level_db still holds linear magnitude here and becomes decibels only after trimming.
  std::sort(peaks.begin(), peaks.end(), [](const Peak& x, const Peak& y) { return x.level_db > y.level_db; });
  if (peaks.size() > count) peaks.resize(count);
  for (Peak& p : peaks)
    p.level_db = 20.0 * std::log10(p.level_db / top);
  return peaks;
}

} // namespace vqrender
