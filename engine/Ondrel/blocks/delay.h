// The interpolating delay line: written one sample per step and read at a delay given in seconds,
// linearly interpolated between the two neighbouring stored samples.
#pragma once

#include <cstdint>
#include <vector>

#include "Ondrel/blocks/zeroed_allocator.h"

namespace ondrel
{

struct Delay
{
  // Fixed length from construction on. Zeroed by the allocator rather than written, so the pages of a
  // line that is never used are never touched and cost no resident memory.
  std::vector<double, ZeroedAllocator<double>> buffer;
  uint64_t position = 0; // index of the sample written last

  // Allocates once; a line holds at least one sample (a length of 0 is a programming error).
  explicit Delay(uint64_t length);

  void clear();

  // What clear() does to a line that holds nothing but +0.0, without touching its buffer.
  void rewind() { position = 0; }

  // What `steps` writes of +0.0 do to a line that holds nothing but +0.0: only the position moves.
  void skip(uint64_t steps) { position = (position + steps) % buffer.size(); }

  void write(double x)
  {
    // Compare-and-wrap gives the same index as a modulo while position stays below the length.
    position = position + 1 >= buffer.size() ? 0 : position + 1;
    buffer[position] = x;
  }

  // The input of seconds × rate samples ago, counted from the sample written last, read with a single
  // wrap below index 0. A delay that one wrap cannot bring inside the buffer goes round the line as
  // often as it takes; a NaN or infinite one reads the sample written last.
  double read(double seconds, double rate) const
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
    if (!(p >= 0.0 && p < span)) p = beyond_one_wrap(p, newest, span);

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

private:
  // The read position in [0, span) for a p that the single wrap left outside it.
  static double beyond_one_wrap(double p, double newest, double span);
};

} // namespace ondrel
