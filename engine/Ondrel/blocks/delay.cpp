#include "Ondrel/blocks/delay.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace ondrel
{

Delay::Delay(uint64_t length) : buffer(std::max<uint64_t>(length, 1))
{
  // The write wrap has no valid result for an empty line: no built-in length is 0, and a build
  // without assertions still gets a one-sample line rather than writes outside the buffer.
  assert(length >= 1);
}

void Delay::clear()
{
  std::fill(buffer.begin(), buffer.end(), 0.0);
  position = 0;
}

double Delay::beyond_one_wrap(double p, double newest, double span)
{
  // Only delays beyond one wrap either way (and a tiny negative p that rounds up to the length on the
  // wrap) get here. The line holds the last length samples in a circle, so a finite delay goes round
  // it as often as it takes; a NaN or infinite one reads the newest sample.
  if (!std::isfinite(p)) return newest;
  p = std::fmod(p, span);
  if (p < 0.0) p += span;
  if (!(p < span)) p = 0.0;
  return p;
}

} // namespace ondrel
