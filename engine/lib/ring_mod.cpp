#include "lib/ring_mod.h"

#include <cmath>

namespace vq
{

void ring_mod_reset(RingMod& ring_mod)
{
  ring_mod.sine.phase = 0.0;
}

double ring_mod_advance(double phase, double increment)
{
  double p = phase + increment;
  if (p >= 0.0 && p < 1.0) return p;
  // Removing the whole cycles is exact for any finite phase, and for an increment below 1 it is the
  // single subtraction of 1.
  p -= std::floor(p);
  // A NaN or infinite increment (a NaN setting, a rate of 0) and a tiny negative phase rounding up to
  // 1 would otherwise index past the table.
  if (!(p >= 0.0 && p < 1.0)) p = 0.0;
  return p;
}

ondrel::Stereo ring_mod_step(RingMod& ring_mod, ondrel::Stereo y, double sr)
{
  const double m = ring_mod.smoothed.step(ring_mod.target);
  const double f = m * m * 19000.0 + 1000.0;
  ring_mod.sine.phase = ring_mod_advance(ring_mod.sine.phase, f / sr);
  const double sine = ring_mod.sine.read(ring_mod.sine.phase);
  return {y.l * sine * 2.0, y.r * sine * 2.0};
}

} // namespace vq
