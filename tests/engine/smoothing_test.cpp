// Smoothers and click-free switches: exact fade values, reversal, and the parameter on/off rule.
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "Ondrel/blocks/smooth_switch.h"
#include "Ondrel/blocks/smoother.h"
#include "lib/convert.h"

using ondrel::Smoother;
using ondrel::SmoothSwitch;
using ondrel::Stereo;

namespace
{

// Wet and dry differ on each channel and in sign, so a swapped channel or a reversed mix changes
// the output.
const Stereo kWet{0.75, -1.25};
const Stereo kDry{-0.5, 2.0};

// The tests compare with ASSERT_EQ, so this wet·f + dry·(1 − f) must match the switch's arithmetic
// bit for bit: f = 0 gives kDry and f = 1 gives kWet.
Stereo mixed(double f)
{
  return {kWet.l * f + kDry.l * (1.0 - f), kWet.r * f + kDry.r * (1.0 - f)};
}

} // namespace

// Each step adds 0.02 to the fade before mixing, so 49 steps give mixes; the 50th reaches On and
// returns kWet exactly, not a mix near it.
TEST(SmoothSwitch, FadeInGives49MixesThenExactlyWet)
{
  SmoothSwitch sw;
  sw.set(true);
  double f = 0.0;
  for (int i = 1; i <= 49; ++i)
  {
    // f is accumulated like the switch's fade, not computed as i · 0.02, so the two round the same
    // way.
    f += 0.02;
    const Stereo out = sw.step(kWet, kDry);
    ASSERT_EQ(out, mixed(f)) << "sample " << i;
    ASSERT_EQ(sw.state, SmoothSwitch::State::FadingIn);
  }
  EXPECT_EQ(sw.fade, 0.9800000000000005); // repeated addition, not 49 * 0.02
  EXPECT_EQ(sw.step(kWet, kDry), kWet);
  EXPECT_EQ(sw.state, SmoothSwitch::State::On);
  EXPECT_EQ(sw.step(kWet, kDry), kWet);
}

TEST(SmoothSwitch, FadeOutGives49MixesThenExactlyDry)
{
  SmoothSwitch sw;
  sw.state = SmoothSwitch::State::On;
  sw.set(false);
  double f = 1.0;
  for (int i = 1; i <= 49; ++i)
  {
    // f mirrors the fade falling by 0.02 per step from 1.0, down to 0.02 at step 49.
    f += -0.02;
    ASSERT_EQ(sw.step(kWet, kDry), mixed(f)) << "sample " << i;
  }
  EXPECT_EQ(sw.step(kWet, kDry), kDry);
  EXPECT_EQ(sw.state, SmoothSwitch::State::Off);
  EXPECT_FALSE(sw.is_active());
}

// Fifteen steps bring the fade to about 0.3. Reversing falls from there: fourteen steps reach
// about 0.02, and the fifteenth lands on Off with kDry exactly.
TEST(SmoothSwitch, ReversalContinuesFromCurrentFade)
{
  SmoothSwitch sw;
  sw.set(true);
  for (int i = 0; i < 15; ++i)
    sw.step(kWet, kDry);
  EXPECT_NEAR(sw.fade, 0.3, 1e-12);
  sw.set(false);
  EXPECT_EQ(sw.state, SmoothSwitch::State::FadingOut);
  for (int i = 1; i <= 14; ++i)
  {
    const double expected = 0.3 - 0.02 * i;
    const Stereo out = sw.step(kWet, kDry);
    ASSERT_NEAR(out.l, kWet.l * expected + kDry.l * (1 - expected), 1e-12) << i;
    ASSERT_EQ(sw.state, SmoothSwitch::State::FadingOut) << i;
  }
  EXPECT_EQ(sw.step(kWet, kDry), kDry);
  EXPECT_EQ(sw.state, SmoothSwitch::State::Off);
}

TEST(SmoothSwitch, SettingTheCurrentDirectionDoesNotRestart)
{
  struct Case
  {
    SmoothSwitch::State state;
    double fade;
    bool on;
  };
  // Each case asks for the direction the switch already has, so set must leave both state and fade
  // alone.
  const Case cases[] = {
      {SmoothSwitch::State::On, 0.4, true},
      {SmoothSwitch::State::Off, 0.4, false},
      {SmoothSwitch::State::FadingIn, 0.4, true},
      {SmoothSwitch::State::FadingOut, 0.4, false},
  };
  for (const Case& c : cases)
  {
    SmoothSwitch sw;
    sw.state = c.state;
    sw.fade = c.fade;
    sw.set(c.on);
    EXPECT_EQ(sw.state, c.state);
    EXPECT_EQ(sw.fade, c.fade);
  }
}

// With a silent dry input, step i outputs ±0.02·i, summed the same way as the fade. A default
// switch outputs silence.
TEST(SmoothSwitch, SilentDryScalesWetByFade)
{
  SmoothSwitch sw;
  sw.set(true);
  const Stereo wet{1.0, -1.0};
  double f = 0.0;
  for (int i = 0; i < 10; ++i)
  {
    f += 0.02;
    const Stereo out = sw.step(wet, Stereo{});
    ASSERT_EQ(out.l, f);
    ASSERT_EQ(out.r, -f);
  }
  SmoothSwitch off;
  EXPECT_EQ(off.step(wet, Stereo{}), Stereo{});
}

// Only values strictly above 0.5 count as on. NaN is off because every comparison with NaN is
// false. Infinity is on.
TEST(Convert, OnOffIsStrictlyAboveHalf)
{
  const struct
  {
    double v;
    bool on;
  } cases[] = {{0.0, false},
               {0.5, false},
               {0.5000001, true},
               {1.0, true},
               {-1.0, false},
               {std::nan(""), false},
               {std::numeric_limits<double>::infinity(), true}};
  for (const auto& c : cases)
    EXPECT_EQ(vq::is_on(c.v), c.on) << c.v;
}

// Values are truncated toward zero. NaN and negatives give 0, and values from 2^64 upward give the
// maximum. The 2^53 + 1 literal already rounds to 2^53 as a double.
TEST(Convert, SaturatingConversionIsDefinedEverywhere)
{
  const double inf = std::numeric_limits<double>::infinity();
  const uint64_t max = std::numeric_limits<uint64_t>::max();
  const struct
  {
    double v;
    uint64_t expected;
  } cases[] = {
      {2.9, 2},
      {-0.5, 0},
      {std::nan(""), 0},
      {-inf, 0},
      {0.0, 0},
      {6.999, 6},
      {18446744073709551616.0, max},
      {inf, max},
      {1e300, max},
      {9007199254740993.0, 9007199254740992ull},
      {18446744073709549568.0, 18446744073709549568ull},
  };
  for (const auto& c : cases)
    EXPECT_EQ(vq::saturating_u64(c.v), c.expected) << c.v;
}

// The value moves 2 % of the way to the target per step, so 0.98^228 ≈ 0.01 of the distance
// remains.
TEST(Smoother, StepsSnapAndClear)
{
  Smoother s;
  EXPECT_EQ(s.step(1.0), 0.02);
  EXPECT_EQ(s.step(1.0), 0.02 * 0.98 + 0.02);
  s.snap(0.37);
  for (int i = 0; i < 1000; ++i)
    ASSERT_EQ(s.step(0.37), 0.37);
  // 1 % of the distance remains after 228 steps.
  Smoother t;
  for (int i = 0; i < 228; ++i)
    t.step(1.0);
  EXPECT_NEAR(1.0 - t.value, 0.01, 0.0002);
  t.clear();
  EXPECT_EQ(t.value, 0.0);
}
