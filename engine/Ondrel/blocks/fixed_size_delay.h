// The fixed-length line with one feedback value carried from step to step: the all-pass-like stage of
// the resonance networks and, stepped by the ring section itself, the ring's feedback lines.
#pragma once

#include <cstdint>
#include <vector>

namespace ondrel
{

struct FixedSizeDelay
{
  double value = 0.0;         // added to the next step's input before it is stored
  std::vector<double> buffer; // fixed length from construction on
  uint64_t position = 0;      // write index

  // Length trunc(seconds × rate), saturating; a negative or NaN product gives an empty line.
  static FixedSizeDelay from_seconds(double seconds, double rate);
  static FixedSizeDelay with_length(uint64_t length);

  void clear();

  // What `steps` steps of +0.0 input do to a line that holds nothing but +0.0 and whose value is
  // already what such a step leaves: only the position moves.
  void skip(uint64_t steps)
  {
    if (!buffer.empty()) position = (position + steps) % buffer.size();
  }

  // One step: y[n] = w[n − N + 1] − g·x[n], with w[n] = x[n] + g·y[n − 1].
  double process(double x, double g)
  {
    // An empty line only comes from a degenerate from_seconds; it stores nothing and gives nothing.
    if (buffer.empty()) return 0.0;
    buffer[position] = value + x;
    position = position + 1 >= buffer.size() ? 0 : position + 1;
    const double r = buffer[position] - g * x;
    value = r * g;
    return r;
  }
};

} // namespace ondrel
