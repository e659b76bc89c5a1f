#include "lib/metal.h"

#include <cmath>
#include <utility>

namespace vq
{

namespace
{

using ondrel::Stereo;

constexpr std::array<double, 8> kRatiosA = {
    1.4173229038715363, 1.2598425149917603, 3.6220473051071167, 3.1496062874794006,
    1.0236220806837082, 1.8110236525535583, 2.5984251499176025, 3.7322903871536344,
};
constexpr std::array<double, 8> kRatiosB = {
    2.3622047901153564, 1.7322835326194763, 2.5984251499176025, 1.4173229038715363,
    2.6771652698516846, 3.7795275449752808, 2.1322903871536343, 3.2598425149917603,
};

enum class Wiring
{
  SixChain,
  EightChain,
  EightCumulative,
};

} // namespace

struct MetalType
{
  const std::array<double, 8>* ratios;
  double unit; // frequency unit as a share of the base frequency
  double depth;
  Wiring wiring;
};

namespace
{

// One row per type; values above the last row play the last row.
constexpr MetalType kTypes[] = {
    {&kRatiosA, 0.4, 0.7, Wiring::SixChain},         // copper
    {&kRatiosB, 0.6, 0.8, Wiring::EightChain},       // iron
    {&kRatiosA, 0.6, 0.6, Wiring::EightChain},       // lead
    {&kRatiosB, 0.5, 0.35, Wiring::EightCumulative}, // tin
    {&kRatiosA, 0.5, 0.2, Wiring::EightCumulative},  // platinum
    {&kRatiosB, 0.4, 0.9, Wiring::SixChain},         // aluminium
};
constexpr uint64_t kTypeCount = sizeof(kTypes) / sizeof(kTypes[0]);

// Stable stage coefficients stay below 2; the open edge reaches 1.5 only below about 39.2 kHz, so the
// cap changes nothing at the usual rates and keeps lower rates from running away.
constexpr double kMaxFilterCoefficient = 1.5;

double clamp_unit(double x)
{
  return ondrel::fmin(ondrel::fmax(x, -1.0), 1.0);
}

// The modulation input of oscillator i under the type's wiring, from the outputs before it.
template <Wiring wiring, int i> double modulation(const std::array<double, 8>& s)
{
  if constexpr (wiring != Wiring::EightCumulative)
    return i == 0 ? 0.0 : s[i - 1];
  else if constexpr (i == 0)
    return 0.0;
  else if constexpr (i == 1)
    return s[0];
  else if constexpr (i == 2)
    return s[0] + s[1];
  else if constexpr (i == 3)
    return s[0] + s[1] + s[2];
  else if constexpr (i == 4)
    return s[0] + s[1] + s[2] + s[3];
  else if constexpr (i == 5)
    return s[0] + s[1];
  else if constexpr (i == 6)
    return s[5];
  else
    return s[6];
}

// Oscillator i: its output from its phase before the step, then the step.
template <Wiring wiring, int i>
void oscillator(MetalSection& metal, const MetalBlock& block, double amount, double fb,
                std::array<double, 8>& s)
{
  const double dt = (amount * modulation<wiring, i>(s) + block.ratio_frequency[i] + fb) / block.sr;
  const double phase = metal.phases[i];
  s[i] = band_limited_square(phase, dt);
  metal.phases[i] = ondrel::fmod1(phase + dt);
}

// Runs the oscillators in index order (the fold goes left to right).
template <Wiring wiring, int... i>
void oscillators_in_order(MetalSection& metal, const MetalBlock& block, double amount, double fb,
                          std::array<double, 8>& s, std::integer_sequence<int, i...>)
{
  (oscillator<wiring, i>(metal, block, amount, fb, s), ...);
}

// Steps the oscillators in index order and returns the unfiltered pair; leaves the next feedback value.
template <Wiring wiring>
Stereo oscillators(MetalSection& metal, const MetalBlock& block, double amount, std::array<double, 8>& s)
{
  constexpr int count = wiring == Wiring::SixChain ? 6 : 8;
  const double fb = metal.feedback * amount;
  oscillators_in_order<wiring>(metal, block, amount, fb, s, std::make_integer_sequence<int, count>{});

  if constexpr (wiring == Wiring::SixChain)
  {
    metal.feedback = clamp_unit((s[0] + s[1] + s[2] + s[3] + s[4] + s[5]) * 0.25);
    return {s[3] * s[5] + s[1] * s[5] + s[4] + s[2] + s[0] + s[3] * s[1],
            s[0] * s[4] + s[2] * s[4] + s[5] + s[3] + s[1] + s[2] * s[0]};
  }
  else if constexpr (wiring == Wiring::EightChain)
  {
    metal.feedback = clamp_unit((s[0] + s[2] + s[4] + s[6]) * 0.5);
    return {s[4] * s[2] * s[0] * s[6] + s[4] * s[7] + s[4] + s[2] + s[6] + s[0] + s[3] * s[1] + s[1] * s[5] +
                s[3] * s[5],
            s[5] * s[3] * s[1] * s[7] + s[2] * s[6] + s[5] + s[3] + s[7] + s[1] + s[2] * s[0] + s[2] * s[4] +
                s[0] * s[4]};
  }
  else
  {
    metal.feedback = clamp_unit((s[3] + s[4] + s[7]) * 0.5);
    return {s[0] + s[2] + s[6] - s[7] + s[4] + s[5], s[7] - s[6] + s[4] - s[5] + s[3] - s[1]};
  }
}

} // namespace

double metal_filter_coefficient(double c, double sr)
{
  const double k = c * c * 24000.0 / (sr * 0.5);
  return ondrel::fmin(k * k, kMaxFilterCoefficient);
}

void metal_clear(MetalSection& metal)
{
  metal.phases.fill(0.0);
  metal.feedback = 0.0;
  metal.volume_smoothed.clear();
  metal.tone_smoothed.clear();
  metal.mod_smoothed.clear();
  metal.filter.fill(0.0);
}

MetalBlock metal_block(const MetalSection& metal, double b, double sr)
{
  MetalBlock block;
  block.type = &kTypes[metal.type < kTypeCount ? metal.type : kTypeCount - 1];
  block.sr = sr;
  block.unit = block.type->unit * b;
  for (int i = 0; i < MetalSection::kMaxOscillators; ++i)
    block.ratio_frequency[i] = (*block.type->ratios)[i] * block.unit;
  block.half_width = metal.filter_width * 0.5;
  const double c_lo = ondrel::fmax(metal.filter_freq - block.half_width, 0.001);
  block.a_lo = metal_filter_coefficient(c_lo, sr);
  return block;
}

Stereo metal_sample(MetalSection& metal, MetalBlock& block, double e_m, double tone_factor,
                    bool envelope_ended)
{
  const double level = e_m * metal.volume_smoothed.value;
  Stereo mix;
  // An ended envelope stays at 0 until the next note start, which restarts the phases and the feedback.
  // Until then the oscillators' finite mix is multiplied by a zero level: running them could only change
  // the sign of the zeros below, which no later stage can tell apart, so they rest.
  if (!(envelope_ended && level == 0.0))
  {
    const MetalType& type = *block.type;
    const double d =
        ondrel::fmin((metal.mod_smoothed.value * e_m + tone_factor * metal.tone_smoothed.value) * 0.5, 1.0);
    const double amount = d * type.depth * block.unit;

    std::array<double, 8> s{};
    switch (type.wiring)
    {
    case Wiring::SixChain:
      mix = oscillators<Wiring::SixChain>(metal, block, amount, s);
      break;
    case Wiring::EightChain:
      mix = oscillators<Wiring::EightChain>(metal, block, amount, s);
      break;
    case Wiring::EightCumulative:
      mix = oscillators<Wiring::EightCumulative>(metal, block, amount, s);
      break;
    }
  }
  const double xl = mix.l * level;
  const double xr = mix.r * level;

  const double w = metal.width;
  const double mid = (xl + xr) * 0.5 * (1.0 - w);
  const double in_l = mid + w * xl;
  const double in_r = mid + w * xr;

  const double c_hi = ondrel::fmin(e_m * metal.filter_env_depth + metal.filter_freq + block.half_width, 1.0);
  // A NaN edge never equals itself, so it is always computed afresh.
  if (!(c_hi == block.c_hi))
  {
    block.c_hi = c_hi;
    block.a_hi = metal_filter_coefficient(c_hi, block.sr);
  }
  const double a_hi = block.a_hi;
  const double a_lo = block.a_lo;

  std::array<double, 4>& st = metal.filter;
  st[0] = a_hi * in_l + (1.0 - a_hi) * st[0];
  st[1] = a_lo * st[0] + (1.0 - a_lo) * st[1];
  st[2] = a_hi * in_r + (1.0 - a_hi) * st[2];
  st[3] = a_lo * st[2] + (1.0 - a_lo) * st[3];
  return {st[0] - st[1], st[2] - st[3]};
}

Stereo metal_step(MetalSection& metal, double b, double e_m, double tone_factor, double sr)
{
  MetalBlock block = metal_block(metal, b, sr);
  return metal_sample(metal, block, e_m, tone_factor, false);
}

} // namespace vq
