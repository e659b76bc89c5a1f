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

double Delay::read(double seconds, double rate) const
{
  const uint64_t length = buffer.size();
  // Positions and lengths stay far below 2^63, where the signed conversions (one instruction each,
  // unlike the unsigned ones) give the same values.
  const double span = static_cast<double>(static_cast<int64_t>(length));
  const double newest = static_cast<double>(static_cast<int64_t>(position));
  double p = newest - seconds * rate;
  // The line's single wrap: it reaches delays of up to position + length samples, and negative
  // delays that stay short of the buffer's end read its oldest samples.
  if (p < 0.0) p += span;
  if (!(p >= 0.0 && p < span))
  {
    // Only delays beyond one wrap either way (and a tiny negative p that rounds up to the length on the
    // wrap) get here. The line holds the last length samples in a circle, so a finite delay goes round
    // it as often as it takes; a NaN or infinite one reads the newest sample.
    if (std::isfinite(p))
    {
      p = std::fmod(p, span);
      if (p < 0.0) p += span;
      if (!(p < span)) p = 0.0;
    }
    else
    {
      p = newest;
    }
  }

  // p lies in [0, length), so truncation is floor and lands inside the buffer; it needs no library call
  // where the processor has no rounding instruction.
  const int64_t whole_samples = static_cast<int64_t>(p);
  const double whole = static_cast<double>(whole_samples);
  const uint64_t i = static_cast<uint64_t>(whole_samples);
  const uint64_t j = i + 1 >= length ? 0 : i + 1;
  // For p >= 0 this difference is exact and equals fmod(p, 1.0), without the cost of a library call.
  const double f = p - whole;
  return (1.0 - f) * buffer[i] + f * buffer[j];
}

} // namespace ondrel
