// The vovel section: the first frames of every type against the formulas, its attack-decay envelope,
// the formant targets and their slow glide, holler's own rules, the type beyond the last, and the
// output smoother's stability over long runs.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "Ondrel/blocks/random.h"
#include "lib/voice.h"
#include "lib/voice_dsp.h"
#include "lib/vovel.h"
#include "reference_dsp.h"

using ondrel::Stereo;

namespace
{

constexpr double kRate = 44100.0;

// A reproducible test input: noise in [-1, 1) on both channels, different per channel.
struct Input
{
  ondrel::Random g;
  Input() { g.seed(7); }
  Stereo next() { return {2.0 * g.uniform01() - 1.0, 2.0 * g.uniform01() - 1.0}; }
};

} // namespace

TEST(VovelSection, ShortestEnvelopeRisesInFourStepsAndRestsBelowOneStep)
{
  vq::VovelSection v;
  const double step = 1.0 / (0.0001 * kRate); // 1 / 4.41
  std::vector<double> e;
  for (int i = 0; i < 12; ++i)
  {
    vq::vovel_render(v, Stereo{}, kRate);
    e.push_back(v.envelope);
  }
  EXPECT_DOUBLE_EQ(e[3], 4.0 * step);
  EXPECT_NEAR(e[3], 0.9070, 1e-4);
  EXPECT_TRUE(v.attacking == false);
  EXPECT_EQ(e[4], e[3]); // the attack ends without moving
  EXPECT_DOUBLE_EQ(e[5], e[3] - step);
  EXPECT_NEAR(e[8], 0.0, 1e-12); // a rounding remainder, not necessarily 0
  EXPECT_GE(e[8], 0.0);
  EXPECT_LT(e[8], step);
  EXPECT_EQ(e[11], e[8]);
}

TEST(VovelSection, LongestEnvelopeTakesHalfASecondUpAndTwoSecondsDown)
{
  vq::VovelSection v;
  v.attack = 1.0;
  v.decay = 1.0;
  int rise = 0;
  while (v.attacking)
  {
    vq::vovel_render(v, Stereo{}, kRate);
    ++rise;
  }
  EXPECT_NEAR(rise, 22051, 2);
  EXPECT_LT(v.envelope, 1.0);
  EXPECT_GT(v.envelope, 1.0 - 1.0 / 22050.0);
  // The fall starts just below 1, so it is up to one attack step (4 fall steps) short of 2 s.
  const double expected_fall = v.envelope * 88200.0;
  int fall = 0;
  double last = -1.0;
  while (v.envelope != last)
  {
    last = v.envelope;
    vq::vovel_render(v, Stereo{}, kRate);
    ++fall;
  }
  EXPECT_NEAR(fall, expected_fall, 2);
  EXPECT_NEAR(fall, 88200, 6);
}

TEST(VovelSection, FormantTargetsFollowThePosition)
{
  struct Case
  {
    uint64_t type;
    double tone, env_amount;
    double p;
    std::array<double, 5> targets;
  };
  const Case cases[] = {
      {vq::kVovelHoot, 0.0, 0.0, -0.5, {275, 660, 2575, 2750, 3000}},
      {vq::kVovelWail, 0.0, 0.0, 0.0, {300, 600, 1000, 2000, 8000}},
      {vq::kVovelYell, 1.0, 0.0, 1.0, {700, 1200, 2000, 3500, 16000}},
      {vq::kVovelHoller, 1.0, 0.0, 0.8, {1626, 2480, 3130, 3412, 0}},
      {vq::kVovelHoller, 0.1, 0.0, 0.0, {650, 1080, 2650, 2900, 0}}, // held at 0 below
      {7, 0.5, 0.0, 0.25, {475, 750, 1250, 2000, 7000}},             // as yell
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " tone " << c.tone);
    vq::VovelSection v;
    v.type = c.type;
    v.tone = c.tone;
    v.env_amount = c.env_amount;
    const double p = vq::vovel_position(v);
    EXPECT_NEAR(p, c.p, 1e-12);
    const auto t = vq::vovel_targets(c.type, p);
    for (size_t i = 0; i < (c.type == vq::kVovelHoller ? 4u : 5u); ++i)
      EXPECT_NEAR(t[i], c.targets[i], 1e-9) << "F" << i + 1;
  }
  // The envelope moves the position by its amount.
  vq::VovelSection v;
  v.type = vq::kVovelWail;
  v.env_amount = 1.0;
  v.envelope = 0.5;
  EXPECT_DOUBLE_EQ(vq::vovel_position(v), 0.25);
}

TEST(VovelSection, FormantsGlideSlowlyFromZeroAfterCreation)
{
  vq::VovelSection v; // hoot, tone 0: targets 275, 660, 2575, 2750, 3000 Hz
  Input in;
  // Every filter sits at its lower clamp at first: hoot passes about half the input.
  for (int i = 0; i < 64; ++i)
  {
    const Stereo x = in.next();
    const Stereo y = vq::vovel_render(v, x, kRate);
    if (i > 16)
    {
      EXPECT_NEAR(y.l, 0.5 * x.l, 0.02);
    }
  }
  for (int i = 64; i < 44100; ++i)
    vq::vovel_render(v, in.next(), kRate);
  const double after_1s = 1.0 - std::pow(1.0 - 1.0 / 4862025.0, 44100.0);
  EXPECT_NEAR(v.formants[0] / 275.0, after_1s, 1e-9);
  EXPECT_NEAR(v.formants[4] / 3000.0, 0.009, 0.0005);
  for (int i = 0; i < 59 * 44100; ++i)
    vq::vovel_render(v, Stereo{}, kRate);
  EXPECT_NEAR(v.formants[2] / 2575.0, 0.42, 0.01);
}

TEST(VovelSection, HollerLeavesTheFifthFormantAndOutputSmoothersAlone)
{
  vq::VovelSection v;
  v.type = vq::kVovelHoot;
  v.tone = 0.6;
  Input in;
  for (int i = 0; i < 2000; ++i)
    vq::vovel_render(v, in.next(), kRate);
  const double f5 = v.formants[4], out_l = v.left.smoothed_out, out_r = v.right.smoothed_out;
  const double f1 = v.formants[0];
  v.type = vq::kVovelHoller;
  for (int i = 0; i < 2000; ++i)
    vq::vovel_render(v, in.next(), kRate);
  EXPECT_EQ(v.formants[4], f5);
  EXPECT_EQ(v.left.smoothed_out, out_l);
  EXPECT_EQ(v.right.smoothed_out, out_r);
  EXPECT_NE(v.formants[0], f1);
  // Back to hoot: the smoothers continue from where they were.
  v.type = vq::kVovelHoot;
  const Stereo x = in.next();
  vq::vovel_render(v, x, kRate);
  EXPECT_NE(v.formants[4], f5);
}

TEST(VovelSection, TypesBeyondYellSoundAsYell)
{
  vq::VovelSection yell, seven;
  for (vq::VovelSection* v : {&yell, &seven})
  {
    v->tone = 0.7;
    v->env_amount = 0.6;
    v->attack = 0.2;
    v->decay = 0.4;
  }
  yell.type = 3;
  seven.type = 7;
  Input a, b;
  for (int i = 0; i < 5000; ++i)
    ASSERT_EQ(vq::vovel_render(yell, a.next(), kRate), vq::vovel_render(seven, b.next(), kRate)) << i;
}

TEST(VovelSection, OutputCoefficientIsUnchangedBelowTwoAndOpenBeyond)
{
  struct Case
  {
    double f5, sr, expected;
  };
  const double half = 22050.0;
  const Case cases[] = {
      {0.0, kRate, 0.0},
      {3000.0, kRate, (3000.0 / half) * (3000.0 / half)},
      {half, kRate, 1.0},
      {1.4 * half, kRate, 1.4 * 1.4},
      {std::nextafter(std::sqrt(2.0) * half, 0.0), kRate, -1.0}, // just below 2: as computed
      {std::sqrt(2.0) * half * 1.0000001, kRate, 1.0},
      {38000.0, kRate, 1.0},
      {38000.0, 96000.0, (38000.0 / 48000.0) * (38000.0 / 48000.0)},
  };
  for (const Case& c : cases)
  {
    const double got = vq::vovel_output_coefficient(c.f5, c.sr);
    const double ratio = c.f5 / (0.5 * c.sr);
    if (c.expected < 0.0)
    {
      EXPECT_EQ(got, ratio * ratio) << c.f5;
      EXPECT_LT(got, 2.0);
    }
    else
    {
      EXPECT_DOUBLE_EQ(got, c.expected) << c.f5;
    }
  }
}

namespace
{

// Wail or yell at full tone and envelope, the envelope kept high by a note every 50 ms: the fifth
// formant's target (38000 Hz for wail, 34000 Hz for yell) lies beyond where the output smoother would
// diverge. Returns the largest output magnitude.
double worst_case_peak(uint64_t type, long samples, bool formants_settled)
{
  vq::VovelSection v;
  v.type = type;
  v.tone = 1.0;
  v.env_amount = 1.0;
  v.attack = 0.0;
  v.decay = 1.0;
  if (formants_settled) v.formants = vq::vovel_targets(type, 2.5);
  Input in;
  double peak = 0.0;
  for (long i = 0; i < samples; ++i)
  {
    if (i % 2205 == 0) vq::vovel_reset(v);
    const Stereo y = vq::vovel_render(v, in.next(), kRate);
    peak = std::fmax(peak, std::fmax(std::fabs(y.l), std::fabs(y.r)));
  }
  EXPECT_GT(v.formants[4], std::sqrt(2.0) * 22050.0); // the unstable region was reached
  return peak;
}

} // namespace

TEST(VovelSection, TenMinutesOfTheWorstCaseStayFinite)
{
  // From creation, wail's fifth formant crosses the limit after about three minutes.
  const double wail = worst_case_peak(vq::kVovelWail, 10L * 60L * 44100L, false);
  EXPECT_TRUE(std::isfinite(wail));
  EXPECT_LT(wail, 100.0);
  // Yell gets there later; start it where minutes of gliding would have taken it.
  const double yell = worst_case_peak(vq::kVovelYell, 30L * 44100L, true);
  EXPECT_TRUE(std::isfinite(yell));
  EXPECT_LT(yell, 100.0);
}

TEST(VovelSection, NoteStartRestartsTheSectionEvenWhenSwitchedOff)
{
  vq::VoiceDsp dsp;
  ASSERT_FALSE(dsp.vovel_switch.is_active());
  Input in;
  for (int i = 0; i < 300; ++i)
    vq::vovel_render(dsp.vovel, in.next(), kRate);
  const auto formants = dsp.vovel.formants;
  vq::voice_reset(dsp);
  vq::voice_note_start(dsp);
  EXPECT_EQ(dsp.vovel.envelope, 0.0);
  EXPECT_TRUE(dsp.vovel.attacking);
  EXPECT_EQ(dsp.vovel.left.low_pass_1.s1, 0.0);
  EXPECT_EQ(dsp.vovel.right.high_pass_4.counter, 0u);
  EXPECT_EQ(dsp.vovel.left.smoothed_out, 0.0);
  EXPECT_EQ(dsp.vovel.formants, formants); // carried over
}

// The first frames of every type, with the formants placed apart from one another (so that a formant
// feeding the wrong filter shows), an envelope that rises and falls within the run, and a position
// above 0 (so that holler's dry term and wail's and yell's high-pass term count), against the formulas
// worked out apart from the section's code. Same operations, same order: equal bit for bit.
TEST(VovelSection, FirstFramesOfEveryTypeFollowTheFormulas)
{
  const std::array<double, 5> formants = {500.0, 1500.0, 2700.0, 3900.0, 9000.0};
  for (uint64_t type : {0, 1, 2, 3, 7})
  {
    SCOPED_TRACE(testing::Message() << "type " << type);
    vq::VovelSection v;
    v.type = type;
    v.tone = 0.6;
    v.env_amount = 0.5;
    v.attack = 0.05; // 55 samples up
    v.decay = 0.1;   // 882 samples down
    v.formants = formants;
    ref::Vovel expected;
    expected.type = type;
    expected.tone = v.tone;
    expected.env_amount = v.env_amount;
    expected.attack = v.attack;
    expected.decay = v.decay;
    expected.f = formants;
    for (int n = 0; n < 600; ++n)
    {
      const double xl = std::sin(n * 0.9) + 0.5 * std::sin(n * 0.13);
      const double xr = std::cos(n * 0.4) - 0.3 * std::sin(n * 1.7);
      const Stereo got = vq::vovel_render(v, Stereo{xl, xr}, kRate);
      const ref::Pair want = expected.step(ref::Pair{xl, xr}, kRate);
      ASSERT_EQ(got.l, want.l) << "frame " << n;
      ASSERT_EQ(got.r, want.r) << "frame " << n;
    }
    EXPECT_EQ(v.formants, expected.f);
  }
}
