#include "lib/global_chain.h"

#include <cmath>

#include "Ondrel/blocks/exact_math.h"

#include "engine.h"
#include "lib/convert.h"

namespace vq
{

using ondrel::Stereo;

namespace
{

constexpr double kFilterQ = GlobalChain::kFilterQ;

void clear_filter(FilterSection& filter)
{
  for (ondrel::Svf& s : filter.stages)
    s.clear();
}

} // namespace

double filter_low_pass_cutoff(double f)
{
  const double c = ondrel::fmin(2.0 * f, 1.0);
  return c * c * 19500.0 + 500.0;
}

double filter_high_pass_cutoff(double f)
{
  const double c = ondrel::fmax(2.0 * (f - 0.5), 0.001);
  return c * c * 19500.0 + 500.0;
}

double drive_shape(double s)
{
  const double s2 = s * s;
  return (s2 + 27.0) / (9.0 * s2 + 27.0) * s * 0.8;
}

double output_clamp(double v)
{
  if (std::isnan(v)) return -GlobalChain::kLimit;
  return ondrel::fmin(ondrel::fmax(v, -GlobalChain::kLimit), GlobalChain::kLimit);
}

Stereo drive_and_master(GlobalChain& chain, Stereo z)
{
  const double d = chain.drive.smoothed.step(chain.drive.target);
  // The drive keeps no state of its own, so while its switch rests off (passing z, and staying off) its
  // shaped signal would only be thrown away.
  Stereo w = z;
  if (chain.drive.on.is_active())
  {
    const double gain = (d * d + 0.07);
    const Stereo driven{drive_shape(gain * z.l * 20.0), drive_shape(gain * z.r * 20.0)};
    w = chain.drive.on.step(driven, z);
  }

  const double m = chain.master.smoothed.step(chain.master.target);
  return {output_clamp(w.l * m), output_clamp(w.r * m)};
}

void global_render(GlobalChain& chain, double* const* frames, uint64_t n, uint64_t rate)
{
  if (n == 0) return;
  const double sr = static_cast<double>(rate);
  if (chain_block_is_silent(chain, frames, n))
  {
    skip_silent_block(chain, n, sr);
    // Every silent frame sums to z = +0.0 and the stages after it are settled, so one frame stands for all.
    const Stereo out = drive_and_master(chain, Stereo{});
#pragma GCC unroll 4
    for (uint64_t i = 0; i < n; ++i)
    {
      frames[i][0] = out.l;
      frames[i][1] = out.r;
    }
    return;
  }

  FilterSection& filter = chain.filter;
  for (uint64_t i = 0; i < n; ++i)
  {
    const Stereo x{frames[i][0], frames[i][1]};

    const double f = filter.smoothed.step(filter.target);
    // Every set of the filter's switch clears its stages, so nothing they hold while the switch rests off
    // is ever heard: they rest with it.
    Stereo y = x;
    if (filter.on.is_active())
    {
      const double lp_cut = filter_low_pass_cutoff(f);
      const double hp_cut = filter_high_pass_cutoff(f);
      // Each stage's left and right filters run as one stereo pair.
      const Stereo high = ondrel::Svf::high_pass(filter.stages[2], filter.stages[3], x, hp_cut, kFilterQ, sr);
      const Stereo low =
          ondrel::Svf::low_pass(filter.stages[0], filter.stages[1], high, lp_cut, kFilterQ, sr);
      y = filter.on.step(low, x);
    }

    // ring section: RingSection::process; its switch passes y while off, so y is then summed twice.
    const Stereo r = chain.ring_switch.step(chain.ring.process(y, sr), y);
    // resonance section: ResonanceSection::process; silent while its switch is off.
    const Stereo s = chain.resonance_switch.step(chain.resonance.process(y, sr), Stereo{});
    const Stereo z = (s + y) + r;

    const Stereo out = drive_and_master(chain, z);
    frames[i][0] = out.l;
    frames[i][1] = out.r;
  }
  chain_settle(chain, n);
}

void global_set_param(GlobalChain& chain, uint64_t index, double value)
{
  switch (index)
  {
  case kParamRingOnOff:
    chain.ring_switch.set(is_on(value));
    break;
  case kParamRingType:
    chain.ring.type = saturating_u64(value);
    break;
  case kParamRingVol:
    chain.ring.vol = value;
    break;
  case kParamRingTone:
    chain.ring.tone = value;
    break;
  case kParamRingLength:
    chain.ring.length = value;
    break;
  case kParamResonanceOnOff:
    chain.resonance_switch.set(is_on(value));
    break;
  case kParamResonanceVol:
    chain.resonance.vol = value;
    break;
  case kParamResonanceType:
    chain.resonance.type = saturating_u64(value);
    break;
  case kParamResonanceTone:
    chain.resonance.tone = value;
    break;
  case kParamResonanceDecay:
    chain.resonance.decay = value;
    break;
  case kParamFilterOnOff:
    // Every set clears the stages, even one that leaves the switch as it was.
    clear_filter(chain.filter);
    chain.filter.on.set(is_on(value));
    break;
  case kParamFilter:
    chain.filter.target = value;
    break;
  case kParamDriveOnOff:
    chain.drive.on.set(is_on(value));
    break;
  case kParamDrive:
    chain.drive.target = value;
    break;
  case kParamMasterVolume:
    chain.master.target = value;
    break;
  default:
    return;
  }
  // The next computed block decides again whether the chain is at rest for the new values.
  chain.silence.at_rest = false;
}

void global_reset(GlobalChain& chain)
{
  // The chain counts what its lines hold (chain_settle), so lines it knows to be silent need no writing.
  chain.resonance.reset(true);
  clear_filter(chain.filter);
  chain.ring.reset();
  chain.silence.at_rest = false;
}

} // namespace vq
