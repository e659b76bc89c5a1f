// The engine's fast paths give exactly what the slow ones give: the inline fmod/fmin/fmax against the C
// library, the stereo filter pair against two single filters, the shared square against its two
// corrections.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "Ondrel/blocks/exact_math.h"
#include "Ondrel/blocks/svf.h"
#include "lib/envelope.h"
#include "lib/metal.h"

namespace
{

uint64_t Bits(double x)
{
  uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

std::vector<double> EdgeValues()
{
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double tiny = std::numeric_limits<double>::denorm_min();
  std::vector<double> v = {0.0, -0.0, 1.0, -1.0, 2.0,   -2.0,  0.5,    -0.5, 1.5,  -1.5,
                           inf, -inf, nan, tiny, -tiny, 1e300, -1e300, 3.75, -7.25};
  for (double x : {1.0, -1.0, 2.0, -2.0, 0.0, 0.5})
  {
    v.push_back(std::nextafter(x, inf));
    v.push_back(std::nextafter(x, -inf));
  }
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> wide(-4.0, 4.0);
  for (int i = 0; i < 2000; ++i)
    v.push_back(wide(rng));
  return v;
}

TEST(ExactMath, Fmod1IsTheLibraryRemainderBitForBit)
{
  for (double x : EdgeValues())
    EXPECT_EQ(Bits(ondrel::fmod1(x)), Bits(std::fmod(x, 1.0))) << x;
}

TEST(ExactMath, FminAndFmaxAreTheLibrarysBitForBit)
{
  const std::vector<double> values = EdgeValues();
  for (size_t i = 0; i<values.size(); i += values.size()> 60 && i >= 40 ? 97 : 1)
    for (double b : values)
    {
      const double a = values[i];
      // Between 0.0 and -0.0 even the library's own answer depends on whether the compiler expands the
      // call, so a tie of zeros is compared by value only.
      if (a == 0.0 && b == 0.0)
      {
        EXPECT_EQ(ondrel::fmin(a, b), 0.0);
        EXPECT_EQ(ondrel::fmax(a, b), 0.0);
        continue;
      }
      EXPECT_EQ(Bits(ondrel::fmin(a, b)), Bits(std::fmin(a, b))) << a << " " << b;
      EXPECT_EQ(Bits(ondrel::fmax(a, b)), Bits(std::fmax(a, b))) << a << " " << b;
    }
}

TEST(ExactMath, EnvelopeShapeIsThePowerBitForBit)
{
  for (double value : {0.0, 1e-300, 0.25, 0.999, 1.0})
    for (double exponent : {1.0, 1.5, 7.3333, 0.0, -1.0})
      EXPECT_EQ(Bits(vq::envelope_shape(value, exponent)), Bits(std::pow(value, exponent)))
          << value << "^" << exponent;
}

TEST(ExactMath, BandLimitedSquareIsTheNaiveSquareWithBothCorrections)
{
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> phase(-1.5, 1.5);
  std::uniform_real_distribution<double> increment(-0.6, 0.6);
  for (int i = 0; i < 20000; ++i)
  {
    const double t = phase(rng);
    const double dt = i % 10 == 0 ? 0.0 : increment(rng);
    const double reference = (t < 0.5 ? 1.0 : -1.0) + vq::band_limit_correction(t, dt) -
                             vq::band_limit_correction(std::fmod(t + 0.5, 1.0), dt);
    ASSERT_EQ(Bits(vq::band_limited_square(t, dt)), Bits(reference)) << t << " " << dt;
  }
}

// A stereo pair against two filters stepped one by one, through refreshes, q changes, a clear and a
// blown-up state that only the low-pass heals.
TEST(SvfPair, MatchesTwoSingleFiltersBitForBit)
{
  enum Kind
  {
    Low,
    Band,
    High
  };
  for (Kind kind : {Low, Band, High})
  {
    ondrel::Svf l, r, pl, pr;
    std::mt19937_64 rng(3 + kind);
    std::uniform_real_distribution<double> in(-1.0, 1.0);
    for (int i = 0; i < 3000; ++i)
    {
      const ondrel::Stereo x{in(rng), in(rng)};
      const double cutoff = i < 1000 ? 1200.0 : 300.0 + 10.0 * (i % 700);
      const double q = i < 2000 ? 0.8 : (i % 50 < 25 ? 3.0 : 1.2);
      if (i == 1500)
        for (ondrel::Svf* f : {&l, &r, &pl, &pr})
          f->clear();
      if (i == 2500)
      {
        l.s1 = pl.s1 = std::numeric_limits<double>::infinity();
        r.s2 = pr.s2 = std::numeric_limits<double>::quiet_NaN();
      }
      if (i == 2600)
      {
        // Both states of one channel blown up, while the other holds the smallest finite values.
        l.s1 = pl.s1 = std::numeric_limits<double>::quiet_NaN();
        l.s2 = pl.s2 = -std::numeric_limits<double>::infinity();
        r.s1 = pr.s1 = std::numeric_limits<double>::denorm_min();
        r.s2 = pr.s2 = -std::numeric_limits<double>::denorm_min();
      }
      ondrel::Stereo single;
      ondrel::Stereo pair;
      switch (kind)
      {
      case Low:
        single = {l.low_pass(x.l, cutoff, q, 48000.0), r.low_pass(x.r, cutoff, q, 48000.0)};
        pair = ondrel::Svf::low_pass(pl, pr, x, cutoff, q, 48000.0);
        break;
      case Band:
        single = {l.band_pass(x.l, cutoff, q, 48000.0), r.band_pass(x.r, cutoff, q, 48000.0)};
        pair = ondrel::Svf::band_pass(pl, pr, x, cutoff, q, 48000.0);
        break;
      case High:
        single = {l.high_pass(x.l, cutoff, q, 48000.0), r.high_pass(x.r, cutoff, q, 48000.0)};
        pair = ondrel::Svf::high_pass(pl, pr, x, cutoff, q, 48000.0);
        break;
      }
      ASSERT_EQ(Bits(pair.l), Bits(single.l)) << kind << " @ " << i;
      ASSERT_EQ(Bits(pair.r), Bits(single.r)) << kind << " @ " << i;
      ASSERT_EQ(Bits(pl.s1), Bits(l.s1));
      ASSERT_EQ(Bits(pl.s2), Bits(l.s2));
      ASSERT_EQ(Bits(pr.s1), Bits(r.s1));
      ASSERT_EQ(Bits(pr.s2), Bits(r.s2));
    }
  }
}

} // namespace
