// Measurements of rendered presets.
#include "PresetMeasure.h"

#include "engine.h"
#include "fft.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace presetdesign
{
namespace
{
// Samples at or above this magnitude count as clipped.
constexpr double kLimit = 0.95;
// Master volume for the noise-share and unit-peak renders; UnitPeak divides by it.
constexpr double kLowMaster = 0.001;
// 1024-point frames with half overlap; at 44100 Hz a bin is about 43 Hz wide.
constexpr int kFft = 1024;
constexpr int kHop = 512;
// Integer division gives 220 frames a window.
constexpr int kEnvelopeWindow = kRenderRate / 200; // 5 ms

// Power spectrum (bins 0 to kFft/2) of the mono mix of the frame starting at `start`, Hann-windowed.
std::vector<double> FramePower(const StereoRender& r, size_t start)
{
  // Past the end of the render the frame is padded with zeros, so frames starting near the end
  // need no special case.
  std::vector<std::complex<double>> a(kFft);
  for (int i = 0; i < kFft; ++i)
  {
    const size_t s = start + i;
    const double x = s < r.left.size() ? 0.5 * (r.left[s] + r.right[s]) : 0.0;
    const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / kFft);
    a[i] = x * w;
  }
  vqtools::fft_in_place(a);
  std::vector<double> p(kFft / 2 + 1);
  for (int k = 0; k <= kFft / 2; ++k)
    p[k] = std::norm(a[k]);
  return p;
}

// Takes the values by copy, so the caller's preset is left unchanged.
PresetValues WithMaster(PresetValues v, double master)
{
  v[kParamMasterVolume] = master;
  return v;
}
} // namespace

double Energy(const StereoRender& r)
{
  double e = 0;
  for (size_t i = 0; i < r.left.size(); ++i)
    e += r.left[i] * r.left[i] + r.right[i] * r.right[i];
  return e;
}

PresetFigures MeasureRender(const StereoRender& r)
{
  PresetFigures f;
  const size_t n = r.left.size();
  size_t clipped = 0;
  for (size_t i = 0; i < n; ++i)
  {
    for (double x : {r.left[i], r.right[i]})
    {
      if (!std::isfinite(x)) f.finite = false;
      f.peak = std::fmax(f.peak, std::fabs(x));
      // Each channel's sample counts on its own, which is why clip_share divides by twice the
      // frame count.
      if (std::fabs(x) >= kLimit) ++clipped;
    }
  }
  f.clip_share = n ? static_cast<double>(clipped) / (2.0 * n) : 0.0;
  // With a NaN or infinity, or no samples, only peak, clip_share and finite are filled.
  if (!f.finite || n == 0) return f;

  // Short-window energies; the decay ends with the last window still within 40 dB of the loudest.
  const size_t windows = (n + kEnvelopeWindow - 1) / kEnvelopeWindow;
  std::vector<double> env(windows, 0.0);
  for (size_t i = 0; i < n; ++i)
    env[i / kEnvelopeWindow] += r.left[i] * r.left[i] + r.right[i] * r.right[i];
  // The decay runs from the loudest window to the last one at or above the floor: loudest 2 and
  // last 101 give (101 + 1 - 2) × 220 / 44100 ≈ 0.50 s.
  const size_t loudest = static_cast<size_t>(std::max_element(env.begin(), env.end()) - env.begin());
  const double floor = env[loudest] * 1e-4; // energy ratio of -40 dB
  size_t last = loudest;
  for (size_t w = loudest; w < windows; ++w)
    if (env[w] >= floor && env[w] > 0) last = w;
  f.decay_seconds = static_cast<double>((last + 1 - loudest) * kEnvelopeWindow) / kRenderRate;

  // RMS runs from the first sample to the end of that last window, clamped to the render, averaged
  // over both channels.
  const size_t end = std::min(n, (last + 1) * kEnvelopeWindow);
  double sum = 0;
  for (size_t i = 0; i < end; ++i)
    sum += r.left[i] * r.left[i] + r.right[i] * r.right[i];
  f.rms = std::sqrt(sum / (2.0 * std::max<size_t>(end, 1)));

  double weighted = 0, total = 0, flatnessSum = 0, flatnessWeight = 0;
  double earlyWeighted = 0, earlyTotal = 0;
  const size_t earlyEnd = kRenderRate / 10;
  // lowBin is 40960 / 44100 + 1 = 1 and highBin is 20480000 / 44100 = 464, about 19.98 kHz, so the
  // flatness band spans 464 bins.
  const size_t lowBin = 40 * kFft / kRenderRate + 1;
  const size_t highBin = 20000 * kFft / kRenderRate;
  // Bin 0 is left out of every centroid sum so that a DC offset does not pull it down.
  for (size_t start = 0; start < end; start += kHop)
  {
    const auto p = FramePower(r, start);
    double frameTotal = 0;
    for (size_t k = 1; k < p.size(); ++k)
    {
      weighted += p[k] * (static_cast<double>(k) * kRenderRate / kFft);
      frameTotal += p[k];
    }
    total += frameTotal;
    // Early frames are those starting before sample 4410: starts 0 to 4096, nine frames whose
    // windows reach sample 5120.
    if (start < earlyEnd)
    {
      for (size_t k = 1; k < p.size(); ++k)
        earlyWeighted += p[k] * (static_cast<double>(k) * kRenderRate / kFft);
      earlyTotal += frameTotal;
    }
    // Geometric over arithmetic mean of the band's power; frames count by their energy so that the quiet
    // tail does not outweigh the body of the sound.
    double logSum = 0, sum = 0;
    for (size_t k = lowBin; k <= highBin; ++k)
    {
      // The tiny offset keeps the log finite for empty bins.
      logSum += std::log(p[k] + 1e-30);
      sum += p[k];
    }
    const double bins = static_cast<double>(highBin - lowBin + 1);
    if (sum > 0)
    {
      flatnessSum += frameTotal * std::exp(logSum / bins) / (sum / bins);
      flatnessWeight += frameTotal;
    }
  }
  f.centroid_hz = total > 0 ? weighted / total : 0.0;
  f.early_centroid_hz = earlyTotal > 0 ? earlyWeighted / earlyTotal : 0.0;
  // Late figures are the totals less the early ones, not separate sums.
  f.late_centroid_hz = total > earlyTotal ? (weighted - earlyWeighted) / (total - earlyTotal) : 0.0;
  f.flatness = flatnessWeight > 0 ? flatnessSum / flatnessWeight : 0.0;
  return f;
}

double NoiseShare(const PresetValues& values, double seconds)
{
  // The click is neither: left in, it would weigh the same in both renders and pull every share to 0.5.
  PresetValues noiseOnly = WithMaster(values, kLowMaster);
  noiseOnly[kParamClickVolume] = 0.0;
  PresetValues metalOnly = noiseOnly;
  // metalOnly was copied before the metal volume was muted, so it keeps the metal source and loses
  // only the noise.
  noiseOnly[kParamMetalAmpVolume] = 0.0;
  metalOnly[kParamNoiseVolume] = 0.0;
  const double noise = Energy(RenderPreset(noiseOnly, seconds));
  const double metal = Energy(RenderPreset(metalOnly, seconds));
  return noise + metal > 0 ? noise / (noise + metal) : 0.0;
}

double UnitPeak(const PresetValues& values, double seconds)
{
  // A peak of 0.0008 at master 0.001 reports 0.8.
  return MeasureRender(RenderPreset(WithMaster(values, kLowMaster), seconds)).peak / kLowMaster;
}

std::vector<std::vector<double>> Spectrogram(const StereoRender& r, int columns, int bins)
{
  std::vector<std::vector<double>> out(columns, std::vector<double>(bins, -120.0));
  const size_t n = r.left.size();
  if (n == 0) return out;
  const double lo = std::log(40.0), hi = std::log(20000.0);
  for (int c = 0; c < columns; ++c)
  {
    // Columns start evenly across the render, each reading one zero-padded FFT frame.
    const size_t start = static_cast<size_t>(static_cast<double>(c) * n / columns);
    const auto p = FramePower(r, start);
    for (int b = 0; b < bins; ++b)
    {
      const double f0 = std::exp(lo + (hi - lo) * b / bins);
      const double f1 = std::exp(lo + (hi - lo) * (b + 1) / bins);
      // Each band takes the largest power among its FFT bins, always at least one, so low bands
      // can share a bin: with 100 bands, band 0 spans 40 to about 42.6 Hz and reads bin 0.
      size_t k0 = static_cast<size_t>(f0 * kFft / kRenderRate);
      size_t k1 = std::max(k0 + 1, static_cast<size_t>(f1 * kFft / kRenderRate));
      k1 = std::min(k1, p.size());
      double s = 0;
      for (size_t k = k0; k < k1; ++k)
        s = std::fmax(s, p[k]);
      // Silence gives -200 dB; an empty render keeps the -120 fill.
      out[c][b] = 10 * std::log10(s + 1e-20);
    }
  }
  return out;
}
} // namespace presetdesign
