// One stage of a resonance network: an interpolating delay read at a given delay beside two
// all-pass-like lines, all fed the same input and summed.
#pragma once

#include "Ondrel/blocks/delay.h"
#include "Ondrel/blocks/fixed_size_delay.h"

namespace vq
{

// A stage's constants in seconds. The all-pass lengths are taken at the creation rate and kept in
// samples, so at other rates their delay in seconds scales by creation rate / rate.
struct ResonanceStageSeconds
{
  double allpass_a;
  double allpass_b;
  double delay_seconds; // read delay of the interpolating line, in the networks that use a fixed one
};

struct ResonanceBlock
{
  // One second of the interpolating line at the creation rate covers the longest read of every network.
  static constexpr uint64_t kDelayLength = 44100;

  ondrel::Delay delay_line;
  ondrel::FixedSizeDelay allpass_a;
  ondrel::FixedSizeDelay allpass_b;
  double delay_seconds;

  ResonanceBlock(const ResonanceStageSeconds& seconds, double creation_rate);

  // [audio-thread] x in, the stage's sum out; the interpolating line is written before it is read.
  double process(double x, double rate, double g, double seconds)
  {
    const double ra = allpass_a.process(x, g);
    const double rb = allpass_b.process(x, g);
    delay_line.write(x);
    const double d = delay_line.read(seconds, rate);
    return d + (ra + rb);
  }

  void clear();

  // What clear() does to a stage whose lines hold only +0.0, leaving the long line's pages untouched.
  void rewind();

  // [audio-thread] What `frames` steps of +0.0 input do to a stage whose lines hold only +0.0 and whose
  // all-pass values are already what such a step leaves: every line moves on, nothing is written.
  void skip_silent(uint64_t frames);
};

} // namespace vq
