// The magnitude spectrum of one channel and its strongest peaks, for checking what a render contains.
#pragma once

#include <cstddef>
#include <vector>

namespace vqrender
{

struct Peak
{
  double frequency; // Hz, refined by parabolic interpolation between bins
  double level_db;  // relative to the strongest peak
};

// The fewest frames a spectrum is taken of.
inline constexpr size_t kMinSpectrumFrames = 64;

// Hann-windowed spectrum of samples[start, start + 2^k) (the largest power of two that fits, at most
// 65536), its local maxima sorted by level, at most `count` of them; none with fewer than kMinSpectrumFrames
// frames from start on.
std::vector<Peak> strongest_peaks(const std::vector<double>& samples, size_t start, double rate,
                                  size_t count);

} // namespace vqrender
