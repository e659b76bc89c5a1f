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
  const double longest = static_cast<double>(length - 1);
  // Written as comparisons so that a NaN delay reads the newest sample instead of poisoning the index
  // (what fmax/fmin would give, without their library calls).
  double samples = seconds * rate;
  if (!(samples > 0.0)) samples = 0.0;
  if (samples > longest) samples = longest;

  // Indices stay far below 2^63, where the signed conversions (one instruction each, unlike the unsigned
  // ones) give the same values.
  double p = static_cast<double>(static_cast<int64_t>(position)) - samples;
  if (p < 0.0) p += static_cast<double>(static_cast<int64_t>(length));

  // p lies in [0, length]; it reaches length only when a tiny negative p rounds up on the wrap, and that
  // point is the start of the buffer. Truncation is floor for a p that is never negative, and needs no
  // library call where the processor has no rounding instruction.
  const int64_t whole_samples = static_cast<int64_t>(p);
  const double whole = static_cast<double>(whole_samples);
  uint64_t i = static_cast<uint64_t>(whole_samples);
  if (i >= length) i -= length;
  const uint64_t j = i + 1 >= length ? 0 : i + 1;
  // For p >= 0 this difference is exact and equals fmod(p, 1.0), without the cost of a library call.
  const double f = p - whole;
  return (1.0 - f) * buffer[i] + f * buffer[j];
}

} // namespace ondrel
