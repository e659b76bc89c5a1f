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

// The cutoffs (Hz) and qualities of a network's two filters for a smoothed tone.
struct ResonanceFilterSettings
{
  double high_pass_cutoff;
  double high_pass_q;
  double low_pass_cutoff;
  double low_pass_q;
};

// What every network holds; the networks differ only in their constants and their process.
struct ResonanceNetwork
{
  // Every line of a network holds +0.0 throughout once this many frames have written nothing else.
  static constexpr uint64_t kLongestLine = ResonanceBlock::kDelayLength;

  std::array<ResonanceBlock, 4> stages;
  double feedback = 0.0; // added to the next frame's input
  ondrel::Svf high_pass_filter;
  ondrel::Svf low_pass_filter;
  // Frames in a row that wrote nothing but +0.0 into the lines (counted by the global chain, which
  // skips exact silence); at kLongestLine or more every line holds +0.0. Fresh lines are silent.
  uint64_t quiet_frames = kLongestLine;

  ResonanceNetwork(const ResonanceStageTable& table, double creation_rate);

  // Silences the network; the stages' fixed read delays stay. With counted_quiet, lines that the
  // global chain has counted as holding only +0.0 (quiet_frames) are not written, so a network that was
  // never used keeps its long lines' pages untouched.
  void reset(bool counted_quiet = false);

  bool lines_silent() const { return quiet_frames >= kLongestLine; }

  // [audio-thread] Moves every line on by `frames` steps without writing: what that many steps of +0.0
  // input do to lines that hold only +0.0 and feed back nothing.
  void skip_silent_lines(uint64_t frames);
};

// m: mono input, t: smoothed tone, k: smoothed decay. [audio-thread]
struct ResonanceDark : ResonanceNetwork
{
  explicit ResonanceDark(double creation_rate);
  static ResonanceFilterSettings filters(double t);
  ondrel::Stereo process(double m, double t, double k, double rate);
};

struct ResonanceTinny : ResonanceNetwork
{
  explicit ResonanceTinny(double creation_rate);
  static ResonanceFilterSettings filters(double t);
  ondrel::Stereo process(double m, double t, double k, double rate);
};

// Draws one value per frame from the rendering thread's own generator, so it is not repeatable
// sample for sample.
struct ResonanceRattly : ResonanceNetwork
{
  explicit ResonanceRattly(double creation_rate);
  static ResonanceFilterSettings filters(double t);
  ondrel::Stereo process(double m, double t, double k, double rate);
};

struct ResonanceRich : ResonanceNetwork
{
  explicit ResonanceRich(double creation_rate);
  static ResonanceFilterSettings filters(double t);
  ondrel::Stereo process(double m, double t, double k, double rate);
};

// Read delays of the tinny and rich stages, in seconds, from a tone-like value s (S for tinny, t for rich).
std::array<double, 4> resonance_tone_delays(double s);

} // namespace vq
