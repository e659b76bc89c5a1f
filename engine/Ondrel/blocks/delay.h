// The interpolating delay line: written one sample per step and read at a delay given in seconds,
// linearly interpolated between the two neighbouring stored samples.
#pragma once

#include <cstdint>
#include <vector>

namespace ondrel
{

struct Delay
{
  std::vector<double> buffer; // fixed length from construction on
  uint64_t position = 0;      // index of the sample written last

  // Allocates once; a line holds at least one sample (a length of 0 is a programming error).
  explicit Delay(uint64_t length);

  void clear();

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
