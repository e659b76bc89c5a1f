// The state-variable filter: coefficient caching and clamping, impulse responses against the sample
// equations, steady-state responses and the low-pass's self-healing state.
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "Ondrel/blocks/svf.h"
#include "reference_dsp.h"

using ondrel::Svf;

namespace
{

double expected_g(double ratio)
{
  return 2.0 * std::tan(std::numbers::pi * ratio);
}

} // namespace

TEST(Svf, CoefficientRefreshesOnFirstAndEverySixteenthCall)
{
  Svf f;
  f.low_pass(0.0, 1000.0, 0.5, 44100.0);
  const double g1 = f.g;
  EXPECT_EQ(g1, 2.0 * std::tan(std::numbers::pi * (1000.0 / 44100.0 + 1.0)));
  EXPECT_EQ(f.counter, 1u);
  for (int call = 2; call <= 16; ++call)
  {
    f.low_pass(0.0, 5000.0, 0.5, 44100.0);
    ASSERT_EQ(f.g, g1) << "call " << call;
  }
  f.low_pass(0.0, 5000.0, 0.5, 44100.0);
  EXPECT_NEAR(f.g, expected_g(5000.0 / 44100.0), 1e-12);
  EXPECT_EQ(f.counter, 1u);

  f.clear();
  EXPECT_EQ(f.counter, 0u);
  f.high_pass(0.0, 300.0, 0.5, 44100.0);
  EXPECT_NEAR(f.g, expected_g(300.0 / 44100.0), 1e-12);
}

TEST(Svf, CutoffIsHeldWithinTheCoefficientRange)
{
  const struct
  {
    double cutoff;
    double rate;
    double ratio;
  } cases[] = {
      {20000.0, 44100.0, 0.4449}, {2.0, 44100.0, 0.0001},          {0.0, 44100.0, 0.0001},
      {-50.0, 44100.0, 0.0001},   {std::nan(""), 44100.0, 0.0001}, {1000.0, 0.0, 0.4449},
      {0.0, 0.0, 0.0001},         {1e9, 48000.0, 0.4449},
  };
  for (const auto& c : cases)
  {
    Svf f;
    f.band_pass(0.0, c.cutoff, 1.0, c.rate);
    EXPECT_NEAR(f.g, expected_g(c.ratio), 1e-9) << c.cutoff << " @ " << c.rate;
    EXPECT_TRUE(std::isfinite(f.g));
  }
}

TEST(Svf, ConstantInputSettles)
{
  Svf lp, bp, hp;
  double l = 0, b = 0, h = 0;
  for (int i = 0; i < 20000; ++i)
  {
    l = lp.low_pass(1.0, 800.0, 0.5, 44100.0);
    b = bp.band_pass(1.0, 800.0, 0.8, 44100.0);
    h = hp.high_pass(1.0, 800.0, 3.0, 44100.0);
  }
  EXPECT_NEAR(l, 1.0, 1e-9);
  EXPECT_NEAR(b, 0.0, 1e-9);
  EXPECT_NEAR(h, 0.0, 1e-9);
}

TEST(Svf, BandPassHasUnitGainAtItsCentre)
{
  const double rate = 48000.0;
  for (double q : {0.1, 0.5, 2.0, 3.0})
  {
    for (double fc : {500.0, 3000.0, 12000.0})
    {
      Svf bp;
      double peak = 0.0;
      const int n = static_cast<int>(rate);
      for (int i = 0; i < n; ++i)
      {
        const double y = bp.band_pass(std::sin(2.0 * std::numbers::pi * fc * i / rate), fc, q, rate);
        if (i > n / 2) peak = std::fmax(peak, std::fabs(y));
      }
      EXPECT_NEAR(peak, 1.0, 2e-3) << "q " << q << " fc " << fc;
    }
  }
}

TEST(Svf, OnlyTheLowPassHealsANonFiniteState)
{
  Svf lp, hp, bp;
  for (Svf* f : {&lp, &hp, &bp})
  {
    f->low_pass(0.1, 1000.0, 0.5, 44100.0); // primes the coefficient for each
    f->clear();
  }
  lp.s1 = std::nan("");
  lp.s2 = -std::numeric_limits<double>::infinity();
  EXPECT_TRUE(std::isfinite(lp.low_pass(0.5, 1000.0, 0.5, 44100.0)));
  EXPECT_TRUE(std::isfinite(lp.s1) && std::isfinite(lp.s2));

  hp.s1 = std::nan("");
  for (int i = 0; i < 40; ++i)
    ASSERT_TRUE(std::isnan(hp.high_pass(0.5, 1000.0, 0.5, 44100.0)));
  bp.s2 = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(std::isfinite(bp.band_pass(0.5, 1000.0, 0.5, 44100.0)));
  hp.clear();
  EXPECT_TRUE(std::isfinite(hp.high_pass(0.5, 1000.0, 0.5, 44100.0)));
}

// An impulse, then a step, through each output, with a cutoff change that the sixteen-call cache holds
// back: every sample must follow the sample equations exactly, not only the settled values.
TEST(Svf, ImpulseAndStepResponsesFollowTheSampleEquations)
{
  enum Output
  {
    kLow,
    kBand,
    kHigh
  };
  const struct
  {
    Output output;
    double q;
    double cutoff;
    double rate;
  } cases[] = {
      {kLow, 0.5, 1000.0, 44100.0},  {kLow, 0.8, 5000.0, 48000.0},  {kLow, 3.0, 300.0, 44100.0},
      {kBand, 0.1, 4000.0, 44100.0}, {kBand, 2.0, 1500.0, 96000.0}, {kBand, 1.2, 9000.0, 44100.0},
      {kHigh, 0.5, 500.0, 44100.0},  {kHigh, 0.7, 2500.0, 48000.0}, {kHigh, 3.0, 12000.0, 44100.0},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(testing::Message() << "output " << c.output << " q " << c.q << " cutoff " << c.cutoff);
    Svf filter;
    ref::Svf expected;
    for (int n = 0; n < 48; ++n)
    {
      const double x = n == 0 ? 1.0 : n < 24 ? 0.0 : 0.5;
      // Moved on the fifth call: the coefficient follows on the seventeenth and the thirty-third.
      const double cutoff = n < 5 ? c.cutoff : c.cutoff * 1.7;
      double got = 0.0, want = 0.0;
      switch (c.output)
      {
      case kLow:
        got = filter.low_pass(x, cutoff, c.q, c.rate);
        want = expected.low_pass(x, cutoff, c.q, c.rate);
        break;
      case kBand:
        got = filter.band_pass(x, cutoff, c.q, c.rate);
        want = expected.band_pass(x, cutoff, c.q, c.rate);
        break;
      case kHigh:
        got = filter.high_pass(x, cutoff, c.q, c.rate);
        want = expected.high_pass(x, cutoff, c.q, c.rate);
        break;
      }
      ASSERT_EQ(got, want) << "sample " << n;
    }
  }
}

// The first samples of the low-pass at a quarter of the rate, by hand: the coefficient is
// g = 2·tan(π/4) = 2, so with q = 0.5: n = 4 + 4 = 8, a = 4/8 = 0.5, b = 8 / (1 + 2 + 1) = 2. An impulse
// gives (b·a·0.25)·1 = 0.25 and leaves s1 = 2, s2 = 0; the next zero input has h = −2 and gives
// (0.5·2 + 0) + 0.25·(−2) = 0.5, leaving s1 = 2 + 2·(−2) = −2 and s2 = 0 + 0.5·2 = 1.
TEST(Svf, LowPassAtAQuarterOfTheRateByHand)
{
  Svf f;
  EXPECT_NEAR(f.low_pass(1.0, 11025.0, 0.5, 44100.0), 0.25, 1e-14);
  EXPECT_NEAR(f.s1, 2.0, 1e-14);
  EXPECT_EQ(f.s2, 0.0);
  EXPECT_NEAR(f.low_pass(0.0, 11025.0, 0.5, 44100.0), 0.5, 1e-14);
  EXPECT_NEAR(f.s1, -2.0, 1e-14);
  EXPECT_NEAR(f.s2, 1.0, 1e-14);
  // The same coefficient through the other outputs: band-pass s1·(1 − a) + (b·(1 − a)·0.5)·h gives
  // 0.5 for the impulse; high-pass h·(a·b·0.25 + (1 − b·0.5)) gives 0.25.
  Svf bp, hp;
  EXPECT_NEAR(bp.band_pass(1.0, 11025.0, 0.5, 44100.0), 0.5, 1e-14);
  EXPECT_NEAR(bp.band_pass(0.0, 11025.0, 0.5, 44100.0), 2.0 * 0.5 + 0.5 * -2.0, 1e-14);
  EXPECT_NEAR(hp.high_pass(1.0, 11025.0, 0.5, 44100.0), 0.25, 1e-14);
  EXPECT_NEAR(hp.high_pass(0.0, 11025.0, 0.5, 44100.0), -2.0 * 0.25, 1e-14);
}
