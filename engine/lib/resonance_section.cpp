/*
 * Steps all three smoothers every frame, whichever network runs, then feeds the mono sum of the
 * input pair to the network chosen by type; reset reaches all four networks.
 */
#include "lib/resonance_section.h"

namespace vq
{

ResonanceSection::ResonanceSection(double rate) : dark(rate), tinny(rate), rattly(rate), rich(rate) {}

ondrel::Stereo ResonanceSection::process(ondrel::Stereo y, double rate)
{
  const double t = tone_smoothed.step(tone);
  const double v = vol_smoothed.step(vol);
  const double k = decay_smoothed.step(decay);
  const double m = y.l + y.r;

  ondrel::Stereo out;
  // Any type above 2 selects rich.
  switch (type)
  {
  case 0:
    out = dark.process(m, t, k, rate);
    break;
  case 1:
    out = tinny.process(m, t, k, rate);
    break;
  case 2:
    out = rattly.process(m, t, k, rate);
    break;
  default:
    out = rich.process(m, t, k, rate);
    break;
  }
  // Worked: v = 0.5 leaves the network output at unit scale.
  return out * v * 2.0;
}

void ResonanceSection::reset(bool counted_quiet)
{
  dark.reset(counted_quiet);
  tinny.reset(counted_quiet);
  rattly.reset(counted_quiet);
  rich.reset(counted_quiet);
}

} // namespace vq
