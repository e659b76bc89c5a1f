// The resonance section's four networks (dark, tinny, rattly, rich): two filters and four stages in
// series with a feedback path back to the input; the right channel is always the left negated.
#pragma once

#include <array>

#include "Ondrel/blocks/stereo.h"
#include "Ondrel/blocks/svf.h"
#include "lib/resonance_block.h"

namespace vq
{

using ResonanceStageTable = std::array<ResonanceStageSeconds, 4>;

// What every network holds; the networks differ only in their constants and their process.
struct ResonanceNetwork
{
  std::array<ResonanceBlock, 4> stages;
  double feedback = 0.0; // added to the next frame's input
  ondrel::Svf high_pass_filter;
  ondrel::Svf low_pass_filter;

  ResonanceNetwork(const ResonanceStageTable& table, double creation_rate);

  // Silences the network; the stages' fixed read delays stay.
  void reset();
};

// m: mono input, t: smoothed tone, k: smoothed decay. [audio-thread]
struct ResonanceDark : ResonanceNetwork
{
  explicit ResonanceDark(double creation_rate);
  ondrel::Stereo process(double m, double t, double k, double rate);
};

struct ResonanceTinny : ResonanceNetwork
{
  explicit ResonanceTinny(double creation_rate);
  ondrel::Stereo process(double m, double t, double k, double rate);
};

// Draws one value per frame from the rendering thread's own generator, so it is not repeatable
// sample for sample.
struct ResonanceRattly : ResonanceNetwork
{
  explicit ResonanceRattly(double creation_rate);
  ondrel::Stereo process(double m, double t, double k, double rate);
};

struct ResonanceRich : ResonanceNetwork
{
  explicit ResonanceRich(double creation_rate);
  ondrel::Stereo process(double m, double t, double k, double rate);
};

// Read delays of the tinny and rich stages, in seconds, from a tone-like value s (S for tinny, t for rich).
std::array<double, 4> resonance_tone_delays(double s);

} // namespace vq
