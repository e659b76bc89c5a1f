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
  double read(double seconds, double rate) const;
};

} // namespace ondrel
