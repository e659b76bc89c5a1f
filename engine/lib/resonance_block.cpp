#include "lib/resonance_block.h"

#include <cassert>

namespace vq
{

ResonanceBlock::ResonanceBlock(const ResonanceStageSeconds& seconds, double creation_rate)
    : delay_line(kDelayLength),
      allpass_a(ondrel::FixedSizeDelay::from_seconds(seconds.allpass_a, creation_rate)),
      allpass_b(ondrel::FixedSizeDelay::from_seconds(seconds.allpass_b, creation_rate)),
      delay_seconds(seconds.delay_seconds)
{
  // The stage constants are built in; an empty line here means a constant or the rate is wrong.
  assert(!allpass_a.buffer.empty() && !allpass_b.buffer.empty());
}

void ResonanceBlock::clear()
{
  delay_line.clear();
  allpass_a.clear();
  allpass_b.clear();
}

void ResonanceBlock::rewind()
{
  delay_line.rewind();
  allpass_a.clear();
  allpass_b.clear();
}

void ResonanceBlock::skip_silent(uint64_t frames)
{
  delay_line.skip(frames);
  allpass_a.skip(frames);
  allpass_b.skip(frames);
}

} // namespace vq
