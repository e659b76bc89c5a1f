// One cycle of a sine in 1024 steps plus the closing entry, read with linear interpolation, and the
// phase of the oscillator that reads it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vq
{

struct SineTable
{
  static constexpr size_t kSize = 1024;

  double phase = 0.0; // in [0, 1)
  // Entry i holds sin(i * 2 pi / 1024); the last repeats the cycle's start so a read at 1023.x needs
  // no wrap.
  std::array<double, kSize + 1> table;

  // [ui-thread] Fills the table (the only transcendental work); phase 0.
  SineTable();

  // [audio-thread] The interpolated sine at phase p, which must lie in [0, 1).
  double read(double p) const
  {
    const double x = p * static_cast<double>(kSize);
    // x lies in [0, 1024): the signed conversions (one instruction each) give the same values as the
    // unsigned ones.
    const int64_t whole = static_cast<int64_t>(x);
    const size_t i = static_cast<size_t>(whole);
    const double a = x - static_cast<double>(whole);
    return (1.0 - a) * table[i] + a * table[i + 1];
  }
};

} // namespace vq
