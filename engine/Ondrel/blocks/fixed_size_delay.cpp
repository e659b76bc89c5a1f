/*
 * Creates fixed-length lines filled with zeros and clears them.
 */
#include "Ondrel/blocks/fixed_size_delay.h"

#include "lib/convert.h"

#include <algorithm>

namespace ondrel
{

FixedSizeDelay FixedSizeDelay::from_seconds(double seconds, double rate)
{
  // For example, 0.01 s at 48000 Hz gives a 480-sample line.
  return with_length(vq::saturating_u64(seconds * rate));
}

FixedSizeDelay FixedSizeDelay::with_length(uint64_t length)
{
  FixedSizeDelay line;
  line.buffer.assign(length, 0.0);
  return line;
}

void FixedSizeDelay::clear()
{
  // The feedback value is reset along with the samples.
  value = 0.0;
  std::fill(buffer.begin(), buffer.end(), 0.0);
  position = 0;
}

} // namespace ondrel
