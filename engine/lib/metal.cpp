#include "lib/metal.h"

#include <cmath>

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

struct MetalType
{
  const std::array<double, 8>* ratios;
  double unit; // frequency unit as a share of the base frequency
  double depth;
  Wiring wiring;
};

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
  return std::fmin(std::fmax(x, -1.0), 1.0);
}

} // namespace

double band_limit_correction(double t, double dt)
{
  // A zero increment has no transition window; dividing by it would give infinities.
  if (dt == 0.0) return 0.0;
  double r = 0.0;
  if (t < dt)
  {
    const double x = t / dt;
    r = 2.0 * x - x * x - 1.0;
  }
  else if (t > 1.0 - dt)
  {
    const double x = (t - 1.0) / dt;
    r = x * x + 2.0 * x + 1.0;
  }
  // A negative phase against a vanishing increment can overflow the square.
  return std::isfinite(r) ? r : 0.0;
}

double metal_filter_coefficient(double c, double sr)
{
  const double k = c * c * 24000.0 / (sr * 0.5);
  return std::fmin(k * k, kMaxFilterCoefficient);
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

Stereo metal_step(MetalSection& metal, double b, double e_m, double tone_factor, double sr)
{
  const MetalType& type = kTypes[metal.type < kTypeCount ? metal.type : kTypeCount - 1];
  const std::array<double, 8>& ratios = *type.ratios;

  const double d =
      std::fmin((metal.mod_smoothed.value * e_m + tone_factor * metal.tone_smoothed.value) * 0.5, 1.0);
  const double unit = type.unit * b;
  const double amount = d * type.depth * unit;
  const double fb = metal.feedback * amount;

  const int count = type.wiring == Wiring::SixChain ? 6 : 8;
  std::array<double, 8> s{};
  for (int i = 0; i < count; ++i)
  {
    double m = 0.0;
    if (type.wiring == Wiring::EightCumulative)
    {
      switch (i)
      {
      case 0:
        m = 0.0;
        break;
      case 1:
        m = s[0];
        break;
      case 2:
        m = s[0] + s[1];
        break;
      case 3:
        m = s[0] + s[1] + s[2];
        break;
      case 4:
        m = s[0] + s[1] + s[2] + s[3];
        break;
      case 5:
        m = s[0] + s[1];
        break;
      case 6:
        m = s[5];
        break;
      default:
        m = s[6];
        break;
      }
    }
    else
    {
      m = i == 0 ? 0.0 : s[i - 1];
    }
    const double dt = (amount * m + ratios[i] * unit + fb) / sr;
    const double phase = metal.phases[i];
    const double naive = phase < 0.5 ? 1.0 : -1.0;
    s[i] = naive + band_limit_correction(phase, dt) - band_limit_correction(std::fmod(phase + 0.5, 1.0), dt);
    metal.phases[i] = std::fmod(phase + dt, 1.0);
  }

  double left = 0.0;
  double right = 0.0;
  switch (type.wiring)
  {
  case Wiring::SixChain:
    metal.feedback = clamp_unit((s[0] + s[1] + s[2] + s[3] + s[4] + s[5]) * 0.25);
    left = s[3] * s[5] + s[1] * s[5] + s[4] + s[2] + s[0] + s[3] * s[1];
    right = s[0] * s[4] + s[2] * s[4] + s[5] + s[3] + s[1] + s[2] * s[0];
    break;
  case Wiring::EightChain:
    metal.feedback = clamp_unit((s[0] + s[2] + s[4] + s[6]) * 0.5);
    left = s[4] * s[2] * s[0] * s[6] + s[4] * s[7] + s[4] + s[2] + s[6] + s[0] + s[3] * s[1] + s[1] * s[5] +
           s[3] * s[5];
    right = s[5] * s[3] * s[1] * s[7] + s[2] * s[6] + s[5] + s[3] + s[7] + s[1] + s[2] * s[0] + s[2] * s[4] +
            s[0] * s[4];
    break;
  case Wiring::EightCumulative:
    metal.feedback = clamp_unit((s[3] + s[4] + s[7]) * 0.5);
    left = s[0] + s[2] + s[6] - s[7] + s[4] + s[5];
    right = s[7] - s[6] + s[4] - s[5] + s[3] - s[1];
    break;
  }

  const double level = e_m * metal.volume_smoothed.value;
  const double xl = left * level;
  const double xr = right * level;

  const double w = metal.width;
  const double mid = (xl + xr) * 0.5 * (1.0 - w);
  const double in_l = mid + w * xl;
  const double in_r = mid + w * xr;

  const double half_width = metal.filter_width * 0.5;
  const double c_hi = std::fmin(e_m * metal.filter_env_depth + metal.filter_freq + half_width, 1.0);
  const double c_lo = std::fmax(metal.filter_freq - half_width, 0.001);
  const double a_hi = metal_filter_coefficient(c_hi, sr);
  const double a_lo = metal_filter_coefficient(c_lo, sr);

  std::array<double, 4>& st = metal.filter;
  st[0] = a_hi * in_l + (1.0 - a_hi) * st[0];
  st[1] = a_lo * st[0] + (1.0 - a_lo) * st[1];
  st[2] = a_hi * in_r + (1.0 - a_hi) * st[2];
  st[3] = a_lo * st[2] + (1.0 - a_lo) * st[3];
  return {st[0] - st[1], st[2] - st[3]};
}

} // namespace vq
