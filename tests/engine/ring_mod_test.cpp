// The ring modulator and its sine table: the table's entries, the phase rules (including increments
// that are not finite), the smoother that glides across notes, and the switch passing the input.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine.h"
#include "lib/ring_mod.h"
#include "lib/sine_table.h"
#include "lib/voice.h"
#include "lib/voice_dsp.h"

using ondrel::Stereo;

TEST(SineTable, HoldsOneCycleAndItsClosingEntry)
{
  const vq::SineTable t;
  EXPECT_EQ(t.phase, 0.0);
  EXPECT_EQ(t.table[0], 0.0);
  EXPECT_EQ(t.table[256], 1.0);
  EXPECT_EQ(t.table[768], -1.0);
  // sin(2 pi) in double precision: not exactly 0.
  EXPECT_EQ(t.table[1024], std::sin(6.283185307179586));
  EXPECT_NEAR(t.table[1024], -2.449e-16, 1e-19);
  for (size_t i = 0; i <= vq::SineTable::kSize; i += 37)
    EXPECT_EQ(t.table[i], std::sin((static_cast<double>(i) * 6.283185307179586) * 0.0009765625)) << i;
  // Linear interpolation between neighbours.
  EXPECT_EQ(t.read(0.25), 1.0);
  EXPECT_DOUBLE_EQ(t.read(1.5 / 1024.0), 0.5 * (t.table[1] + t.table[2]));
}

TEST(RingMod, PhaseStaysInTheCycleWhateverTheIncrement)
{
  struct Case
  {
    double phase, increment, expected;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {0.0, 20000.0 / 44100.0, 20000.0 / 44100.0},
      {0.75, 0.5, 0.25},
      {0.5, 0.5, 0.0},   // exactly 1 reads as 0
      {0.25, 2.5, 0.75}, // an increment above 1 (a rate below 20 kHz) loses every whole cycle
      {0.9, 1e17, 0.0},
      {0.2, inf, 0.0}, // a rate of 0
      {0.2, -inf, 0.0},
      {0.2, nan, 0.0}, // a NaN setting
      {0.2, -0.45, 0.75},
      {0.0, -1e-30, 0.0}, // rounds up to 1 after the wrap
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << c.phase << " + " << c.increment);
    const double p = vq::ring_mod_advance(c.phase, c.increment);
    EXPECT_GE(p, 0.0);
    EXPECT_LT(p, 1.0);
    EXPECT_DOUBLE_EQ(p, c.expected);
  }
}

TEST(RingMod, FullSettingAdvancesByTwentyKilohertz)
{
  vq::RingMod rm;
  rm.target = 1.0;
  rm.smoothed.snap(1.0);
  const Stereo y{0.5, -0.25};
  const Stereo wet = vq::ring_mod_step(rm, y, 44100.0);
  // The phase moves before the read: the first sample already reads at f / sr of a cycle.
  EXPECT_EQ(rm.sine.phase, 20000.0 / 44100.0);
  const double sine = rm.sine.read(20000.0 / 44100.0);
  EXPECT_EQ(wet.l, 0.5 * sine * 2.0);
  EXPECT_EQ(wet.r, -0.25 * sine * 2.0);

  // At sine = 1 the wet signal is twice the input: 20 kHz at 80 kHz is a quarter cycle.
  vq::ring_mod_reset(rm);
  EXPECT_EQ(vq::ring_mod_step(rm, y, 80000.0), (Stereo{1.0, -0.5}));
  // Setting 0 gives 1 kHz.
  vq::RingMod low;
  low.target = 0.0;
  vq::ring_mod_step(low, y, 48000.0);
  EXPECT_EQ(low.sine.phase, 1000.0 / 48000.0);
}

// A NaN or infinite setting, or a rate of 0 or below, makes the frequency or the increment non-finite:
// the phase must stay in the cycle and the output finite for every one of them.
TEST(RingMod, NonFiniteSettingsGiveFiniteOutput)
{
  for (const double target : {std::nan(""), std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(), 1e200})
    for (const double sr : {44100.0, 0.0, -44100.0})
    {
      SCOPED_TRACE(testing::Message() << "target " << target << " rate " << sr);
      vq::RingMod rm;
      rm.target = target;
      for (int i = 0; i < 100; ++i)
      {
        const Stereo wet = vq::ring_mod_step(rm, Stereo{0.3, -0.3}, sr);
        ASSERT_TRUE(rm.sine.phase >= 0.0 && rm.sine.phase < 1.0) << "sample " << i;
        ASSERT_TRUE(std::isfinite(wet.l) && std::isfinite(wet.r)) << "sample " << i;
      }
    }
}

// The frequency law f = m² × 19000 + 1000 Hz at both ends and in the middle, where a straight line
// between the ends would give 10500 Hz instead of 5750 Hz. From phase 0 one sample moves the phase by
// f / sr.
TEST(RingMod, FrequencyLawAtBothEndsAndTheMiddle)
{
  const struct
  {
    double setting;
    double hz;
  } cases[] = {{0.0, 1000.0}, {0.5, 5750.0}, {1.0, 20000.0}, {0.25, 2187.5}};
  for (const double sr : {44100.0, 48000.0})
    for (const auto& c : cases)
    {
      SCOPED_TRACE(testing::Message() << "setting " << c.setting << " rate " << sr);
      vq::RingMod rm;
      rm.target = c.setting;
      rm.smoothed.value = c.setting;
      vq::ring_mod_step(rm, Stereo{}, sr);
      const double m = c.setting * 0.98 + c.setting * 0.02;
      EXPECT_EQ(rm.sine.phase, (m * m * 19000.0 + 1000.0) / sr);
      EXPECT_NEAR(rm.sine.phase * sr, c.hz, 1e-9);
    }
}

TEST(RingMod, SmootherGlidesOnAcrossNotesAndTheSwitchOffPassesTheInput)
{
  vq::VoiceDsp dsp;
  vq::voice_set_param(dsp, kParamRingMod, 0.9);
  dsp.ring_mod.smoothed.value = 0.25;
  dsp.ring_mod.sine.phase = 0.6;
  vq::voice_reset(dsp);
  vq::voice_note_start(dsp);
  EXPECT_EQ(dsp.ring_mod.smoothed.value, 0.25);
  EXPECT_EQ(dsp.ring_mod.sine.phase, 0.0);
  vq::ring_mod_step(dsp.ring_mod, Stereo{}, 44100.0);
  EXPECT_EQ(dsp.ring_mod.smoothed.value, 0.25 * 0.98 + 0.9 * 0.02);

  // Off: the voice's switch hands back the ring modulator's input bit for bit, while the oscillator
  // keeps running.
  ASSERT_FALSE(dsp.ring_mod_switch.is_active());
  const Stereo inputs[] = {{0.1, -0.7}, {1e-300, 3.0}, {-0.0, 0.0}, {12345.678, -9.87654321}};
  for (const Stereo& y : inputs)
  {
    const double phase_before = dsp.ring_mod.sine.phase;
    const Stereo out = dsp.ring_mod_switch.step(vq::ring_mod_step(dsp.ring_mod, y, 44100.0), y);
    EXPECT_EQ(std::signbit(out.l), std::signbit(y.l));
    EXPECT_EQ(out, y);
    EXPECT_NE(dsp.ring_mod.sine.phase, phase_before);
  }
}
