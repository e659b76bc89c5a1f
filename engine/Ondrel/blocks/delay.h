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

  // The input of seconds × rate samples ago, counted from the sample written last. The delay is held
  // to 0 .. length − 1 samples, so a negative, NaN or over-long delay still reads inside the buffer.
  double read(double seconds, double rate) const;
};

} // namespace ondrel
