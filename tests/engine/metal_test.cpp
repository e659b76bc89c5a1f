// The metal section: the first frames of every type against the formulas, silent first sample,
// oscillator increments, the mix's feedback limits, the band-limiting correction and the filter
// coefficients with their stability cap.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "lib/metal.h"
#include "reference_dsp.h"

using vq::MetalSection;

namespace
{

MetalSection make_metal(uint64_t type, double tone, double mod)
{
  MetalSection m;
  m.type = type;
  m.volume = 1.0;
  m.tone = tone;
  m.mod = mod;
  m.width = 1.0;
  m.filter_freq = 0.5;
  m.filter_width = 0.8;
  m.volume_smoothed.snap(m.volume);
  m.tone_smoothed.snap(m.tone);
  m.mod_smoothed.snap(m.mod);
  return m;
}

} // namespace

TEST(Metal, FirstSampleIsSilentForEveryType)
{
  for (uint64_t type = 0; type < 8; ++type)
  {
    MetalSection m = make_metal(type, 1.0, 1.0);
    const ondrel::Stereo out = vq::metal_step(m, 3520.0, 1.0, 1.0, 44100.0);
    EXPECT_EQ(out.l, 0.0) << type;
    EXPECT_EQ(out.r, 0.0) << type;
    const ondrel::Stereo second = vq::metal_step(m, 3520.0, 1.0, 1.0, 44100.0);
    EXPECT_NE(second.l, 0.0) << type;
  }
}

TEST(Metal, UnmodulatedOscillatorsRunAtTheirRatios)
{
  // Ratio of oscillator 0 and frequency unit for each type, and how many oscillators run.
  const struct
  {
    uint64_t type;
    double ratio0;
    double ratio5;
    double unit;
    int oscillators;
  } cases[] = {
      {0, 1.4173229038715363, 1.8110236525535583, 0.4, 6},
      {1, 2.3622047901153564, 3.7795275449752808, 0.6, 8},
      {2, 1.4173229038715363, 1.8110236525535583, 0.6, 8},
      {3, 2.3622047901153564, 3.7795275449752808, 0.5, 8},
      {4, 1.4173229038715363, 1.8110236525535583, 0.5, 8},
      {5, 2.3622047901153564, 3.7795275449752808, 0.4, 6},
      {7, 2.3622047901153564, 3.7795275449752808, 0.4, 6}, // beyond the last type: the last type
  };
  const double b = 3520.0;
  const double sr = 44100.0;
  for (const auto& c : cases)
  {
    MetalSection m = make_metal(c.type, 0.0, 0.0);
    vq::metal_step(m, b, 1.0, 1.0, sr);
    EXPECT_EQ(m.phases[0], c.ratio0 * (c.unit * b) / sr) << c.type;
    EXPECT_EQ(m.phases[5], c.ratio5 * (c.unit * b) / sr) << c.type;
    EXPECT_EQ(m.phases[6] != 0.0, c.oscillators == 8) << c.type;
  }
  // Copper on note 69: B = 1408 Hz, oscillator 0 at 1995.5906 Hz.
  MetalSection copper = make_metal(0, 0.0, 0.0);
  vq::metal_step(copper, 3520.0, 1.0, 1.0, sr);
  EXPECT_NEAR(copper.phases[0] * sr, 1995.5906, 1e-4);
}

TEST(Metal, FeedbackIsHeldWithinUnity)
{
  // Phases at a quarter give +1 on every oscillator (three quarters give -1), far from any edge.
  const struct
  {
    uint64_t type;
    double phase;
    double feedback;
  } cases[] = {{0, 0.25, 1.0}, {0, 0.75, -1.0}, {1, 0.25, 1.0}, {3, 0.75, -1.0}, {5, 0.25, 1.0}};
  for (const auto& c : cases)
  {
    MetalSection m = make_metal(c.type, 0.0, 0.0);
    m.phases.fill(c.phase);
    vq::metal_step(m, 1000.0, 1.0, 1.0, 44100.0);
    EXPECT_EQ(m.feedback, c.feedback) << c.type;
  }
}

TEST(Metal, BandLimitCorrection)
{
  const struct
  {
    double t;
    double dt;
    double expected;
  } cases[] = {
      {0.0, 0.1, -1.0}, {0.05, 0.1, -0.25}, {0.5, 0.1, 0.0},  {0.95, 0.1, 0.25},   {0.25, 0.5, -0.25},
      {0.9, 0.2, 0.25}, {0.0, 0.0, 0.0},    {-0.3, 0.0, 0.0}, {-0.3, 1e-300, 0.0}, // a vanishing increment
                                                                                   // against a negative
                                                                                   // phase: no infinity
  };
  for (const auto& c : cases)
  {
    const double r = vq::band_limit_correction(c.t, c.dt);
    EXPECT_NEAR(r, c.expected, 1e-12) << c.t << " " << c.dt;
    EXPECT_TRUE(std::isfinite(r));
  }
}

TEST(Metal, ZeroIncrementStaysFinite)
{
  // Negative phases with a zero increment would divide by zero in the correction.
  MetalSection m = make_metal(0, 0.0, 0.0);
  m.phases.fill(-0.3);
  const ondrel::Stereo out = vq::metal_step(m, 0.0, 1.0, 1.0, 44100.0);
  EXPECT_TRUE(std::isfinite(out.l));
  EXPECT_TRUE(std::isfinite(out.r));
}

TEST(Metal, WidthZeroIsMono)
{
  MetalSection m = make_metal(2, 0.5, 0.5);
  m.width = 0.0;
  for (int i = 0; i < 500; ++i)
  {
    const ondrel::Stereo out = vq::metal_step(m, 3000.0, 1.0, 1.0, 44100.0);
    ASSERT_EQ(out.l, out.r);
  }
}

TEST(Metal, FilterCoefficients)
{
  const struct
  {
    double c;
    double sr;
    double expected;
  } cases[] = {
      {0.75, 44100.0, 0.374844}, {0.25, 44100.0, 0.004628}, {1.0, 44100.0, 1.1847}, {1.0, 48000.0, 1.0},
      {1.0, 96000.0, 0.25},      {1.0, 39200.0, 1.4994},    {1.0, 33000.0, 1.5},    {1.0, 22050.0, 1.5},
      {1.0, 0.0, 1.5},           {2.0, 44100.0, 1.5}, // edges beyond the range also stay stable
  };
  for (const auto& c : cases)
    EXPECT_NEAR(vq::metal_filter_coefficient(c.c, c.sr), c.expected, 1e-4) << c.c << " @ " << c.sr;
  EXPECT_EQ(vq::metal_filter_coefficient(1.0, 48000.0), 1.0);
}

TEST(Metal, LowRatesStayBounded)
{
  // With the filter fully open the uncapped coefficient exceeds 2 below about 33.9 kHz and diverges.
  for (double sr : {8000.0, 22050.0, 32000.0})
  {
    MetalSection m = make_metal(1, 1.0, 1.0);
    m.filter_freq = 1.0;
    m.filter_width = 1.0;
    m.filter_env_depth = 1.0;
    double peak = 0.0;
    for (int i = 0; i < 2 * static_cast<int>(sr); ++i)
    {
      const ondrel::Stereo out = vq::metal_step(m, 5000.0, 1.0, 1.0, sr);
      peak = std::fmax(peak, std::fmax(std::fabs(out.l), std::fabs(out.r)));
    }
    EXPECT_TRUE(std::isfinite(peak)) << sr;
    EXPECT_LT(peak, 100.0) << sr;
  }
}

TEST(Metal, DepthIsHeldAtOne)
{
  // Mod 1.5 with tone 1 gives a depth of 1.25 before the limit; mod 1 with tone 1 gives exactly 1.
  MetalSection over = make_metal(0, 1.0, 1.5);
  MetalSection full = make_metal(0, 1.0, 1.0);
  for (int i = 0; i < 300; ++i)
  {
    const ondrel::Stereo a = vq::metal_step(over, 4000.0, 1.0, 1.0, 44100.0);
    const ondrel::Stereo b = vq::metal_step(full, 4000.0, 1.0, 1.0, 44100.0);
    ASSERT_EQ(a, b) << i;
  }
}

// The first frames of every type, with a falling envelope that moves the FM depth and the filter's
// upper edge, a width between mono and full and a velocity tone factor, against the formulas worked
// out apart from the section's code. The same operations in the same order: equal bit for bit.
TEST(Metal, FirstFramesOfEveryTypeFollowTheFormulas)
{
  const struct
  {
    uint64_t type;
    double tone_factor;
  } cases[] = {{0, 1.0}, {1, 1.0}, {2, 0.5}, {3, 1.0}, {4, 0.75}, {5, 1.0}, {7, 1.0}};
  const double b = 3520.0, sr = 44100.0;
  for (const auto& c : cases)
  {
    SCOPED_TRACE(testing::Message() << "type " << c.type);
    MetalSection m = make_metal(c.type, 0.3, 0.6);
    m.volume = 0.8;
    m.volume_smoothed.snap(m.volume);
    m.width = 0.7;
    m.filter_freq = 0.35;
    m.filter_width = 0.3;
    m.filter_env_depth = 0.4;
    ref::Metal expected(c.type, m.width, m.filter_freq, m.filter_width, m.filter_env_depth);
    for (int n = 0; n < 400; ++n)
    {
      const double e_m = std::pow(1.0 - n / 500.0, 2.2);
      const ondrel::Stereo got = vq::metal_step(m, b, e_m, c.tone_factor, sr);
      const ref::Pair want = expected.step(b, e_m, 0.8, 0.3, 0.6, c.tone_factor, sr);
      ASSERT_EQ(got.l, want.l) << "frame " << n;
      ASSERT_EQ(got.r, want.r) << "frame " << n;
    }
    EXPECT_EQ(m.feedback, expected.feedback);
  }
}
