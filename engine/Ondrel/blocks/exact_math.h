// Inline stand-ins for library calls on the audio path that return exactly what the library returns:
// the fast cases are decided by plain comparisons, and everything else still goes to the library.
#pragma once

#include <cmath>

namespace ondrel
{

// std::fmod(x, 1.0) for any x. An oscillator phase plus its increment nearly always lies in (-2, 2),
// where the remainder is x itself or x -+ 1, and that subtraction is exact (Sterbenz). -1 is left to
// the library because its remainder is -0.0, not the +0.0 that x + 1 gives.
inline double fmod1(double x)
{
  if (x >= 0.0)
  {
    if (x < 1.0) return x;
    if (x < 2.0) return x - 1.0;
  }
  else
  {
    if (x > -1.0) return x;
    if (x > -2.0 && x != -1.0) return x + 1.0;
  }
  return std::fmod(x, 1.0);
}

// std::fmin and std::fmax. A strict order decides alone; ties (where the choice between 0.0 and -0.0 is
// the library's, and differs even between its called and its inline form) and NaN arguments go to the
// library. The engine's clamps never meet a tie of zeros.
inline double fmin(double a, double b)
{
  if (a < b) return a;
  if (b < a) return b;
  return std::fmin(a, b);
}

inline double fmax(double a, double b)
{
  if (a > b) return a;
  if (b > a) return b;
  return std::fmax(a, b);
}

} // namespace ondrel
