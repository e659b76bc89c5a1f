// The engine's stereo value: a pair of doubles (left, right) and the five elementwise operations
// the sections combine pairs with.
#pragma once

namespace ondrel
{

struct Stereo
{
  double l = 0.0;
  double r = 0.0;

  // The same value on both channels.
  static constexpr Stereo mono(double v) { return {v, v}; }

  constexpr double sum() const { return l + r; }

  constexpr Stereo operator*(double s) const { return {l * s, r * s}; }
  constexpr Stereo operator+(double s) const { return {l + s, r + s}; }
  constexpr Stereo operator+(Stereo o) const { return {l + o.l, r + o.r}; }

  constexpr bool operator==(const Stereo&) const = default;
};

} // namespace ondrel
