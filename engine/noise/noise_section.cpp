#include "noise/noise_section.h"

#include <cmath>

#include "Ondrel/blocks/exact_math.h"

namespace vq
{

namespace
{
constexpr double kFilterQ = 0.8;
constexpr double kEdgeScaleHz = 24000.0;
constexpr double kLowestLowerEdge = 0.001;
constexpr double kLevel = 10.0;
} // namespace

void noise_reset(NoiseSection& noise)
{
  noise.bank.reset();
  noise.low_pass_l.clear();
  noise.low_pass_r.clear();
  noise.high_pass_l.clear();
  noise.high_pass_r.clear();
}

NoiseCutoffs noise_cutoffs(const NoiseSection& noise, double e_n)
{
  const double half_width = noise.filter_width * 0.5;
  const double upper = ondrel::fmin(noise.filter_env_depth * e_n + noise.filter_freq + half_width, 1.0);
  const double lower = ondrel::fmax(noise.filter_freq - half_width, kLowestLowerEdge);
  return {upper * upper * kEdgeScaleHz, lower * lower * kEdgeScaleHz};
}

ondrel::Stereo noise_step(NoiseSection& noise, double e_n, double sr)
{
  // The parameter has seven values; anything larger (never sent by the plug-in) takes the last
  // player rather than reading past the bank.
  const uint64_t last = noise.bank.players.size() - 1;
  const ondrel::Stereo a = noise.bank.players[noise.type < last ? noise.type : last].step();

  const NoiseCutoffs f = noise_cutoffs(noise, e_n);
  // Each stage's left and right filters run as one stereo pair.
  const ondrel::Stereo low =
      ondrel::Svf::low_pass(noise.low_pass_l, noise.low_pass_r, a, f.upper, kFilterQ, sr);
  const ondrel::Stereo band =
      ondrel::Svf::high_pass(noise.high_pass_l, noise.high_pass_r, low, f.lower, kFilterQ, sr);

  const ondrel::Stereo n = band * e_n * noise.volume * kLevel;
  const double w = noise.width;
  const double mid = (n.l + n.r) * 0.5;
  return {w * n.l + (1.0 - w) * mid, w * n.r + (1.0 - w) * mid};
}

} // namespace vq
