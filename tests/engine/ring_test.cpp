// The ring section: its line offsets per type and rate, the impulse arrivals, the frozen lines of an
// out-of-range type, its smoothing and scaling, and reset.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>

#include "ring/ring_section.h"

using ondrel::Stereo;
using vq::RingSection;

namespace
{

using RingFn = Stereo (*)(RingSection&, double, double, double, double, double);
constexpr RingFn kRingFns[] = {vq::ring_chime, vq::ring_clang, vq::ring_clatter, vq::ring_jangle};

} // namespace

// Each line's feedback read is `offset` samples ahead of its write position. Filling every buffer
// with index markers and stepping once with silence reveals the offset (mod 1024) and the sign of
// every line's feedback gain from the value it stores for the next step.
TEST(RingSection, LineOffsetsAndSignsPerTypeAndRate)
{
  struct Case
  {
    int type;
    double rate;
    double tc;
    std::array<uint64_t, 5> offsets; // floor(rate × (1 − 1 / (a × T + b))) mod 1024
  };
  const Case cases[] = {
      {0, 44100, 0.5, {39, 47, 40, 43, 45}},      {1, 44100, 0.5, {61, 62, 61, 61, 61}},
      {2, 44100, 0.5, {44, 67, 42, 65, 65}},      {3, 44100, 0.5, {62, 62, 61, 61, 61}},
      {0, 48000, 1.0, {887, 888, 885, 888, 886}}, {1, 48000, 1.0, {891, 892, 892, 892, 891}},
      {2, 48000, 1.0, {877, 895, 875, 893, 893}}, {3, 48000, 1.0, {892, 892, 892, 892, 891}},
      {0, 96000, 0.2, {675, 703, 691, 684, 706}}, {1, 96000, 0.2, {738, 743, 741, 741, 740}},
      {2, 96000, 0.2, {699, 764, 697, 760, 760}}, {3, 96000, 0.2, {743, 741, 741, 739, 739}},
  };
  const double signs[5] = {1, -1, 1, -1, 1};
  for (const auto& c : cases)
  {
    RingSection ring;
    for (auto& line : ring.lines)
      for (size_t i = 0; i < line.buffer.size(); ++i)
        line.buffer[i] = static_cast<double>(i + 1);
    kRingFns[c.type](ring, 0.0, 0.0, c.tc, 0.0, c.rate);
    for (int i = 0; i < 5; ++i)
    {
      const uint64_t read = (1 + c.offsets[i]) % 1024;
      // Index 1 was just overwritten with the step's sum, 0.
      const double marker = read == 1 ? 0.0 : static_cast<double>(read + 1);
      EXPECT_EQ(ring.lines[i].value, signs[i] * 0.5 * marker)
          << "type " << c.type << " rate " << c.rate << " line " << i + 1;
    }
  }
}

// A left impulse into fresh clang lines (tone 0, g 0.5): the dry sum at once, then each line's
// fed-back copy when it comes round.
TEST(RingSection, ClangImpulseArrivals)
{
  struct Case
  {
    double rate;
    int frames;
    std::map<int, Stereo> expected; // every other frame is exactly (0, 0)
  };
  const Case cases[] = {
      {44100, 1976, {{0, {0.9, 0.1}}, {988, {0.05, 0.05}}, {993, {-0.2, 0}}, {997, {0.2, 0}}}},
      {48000, 326, {{0, {0.9, 0.1}}, {163, {0.05, 0.05}}, {168, {-0.2, 0}}, {172, {0.2, 0}}}},
  };
  for (const auto& c : cases)
  {
    RingSection ring;
    for (int n = 0; n < c.frames; ++n)
    {
      const Stereo out = vq::ring_clang(ring, n == 0 ? 1.0 : 0.0, 0.0, 0.0, 0.0, c.rate);
      const auto it = c.expected.find(n);
      if (it == c.expected.end())
      {
        ASSERT_EQ(out.l, 0.0) << "rate " << c.rate << " frame " << n;
        ASSERT_EQ(out.r, 0.0) << "rate " << c.rate << " frame " << n;
      }
      else
      {
        EXPECT_DOUBLE_EQ(out.l, it->second.l) << "rate " << c.rate << " frame " << n;
        EXPECT_DOUBLE_EQ(out.r, it->second.r) << "rate " << c.rate << " frame " << n;
      }
    }
  }
}

TEST(RingSection, ChimeFollowsTheNinthPowerOfTheToneAndTheOthersTheCube)
{
  // With tc = 0.5, chime must behave like clang-shaped constants at T = 0.125: its line 1 offset at
  // 44100 Hz is floor(44100 × (1 − 1/1562.5)) mod 1024 = 39 (it would be 54 at T = 0.5).
  RingSection chime;
  chime.lines[0].buffer[40] = 1.0;
  vq::ring_chime(chime, 0.0, 0.0, 0.5, 0.0, 44100);
  EXPECT_EQ(chime.lines[0].value, 0.5);

  // Clang at tc = 0.5 uses T = 0.5: floor(44100 × (1 − 1/6330)) mod 1024 = 61.
  RingSection clang;
  clang.lines[0].buffer[62] = 1.0;
  vq::ring_clang(clang, 0.0, 0.0, 0.5, 0.0, 44100);
  EXPECT_EQ(clang.lines[0].value, 0.5);
}

TEST(RingSection, FeedbackGainFollowsTheLength)
{
  // g = length × 0.45 + 0.5: at length 1 a line-1 marker of 1 comes back as 0.95.
  const double lengths[] = {0.0, 0.5, 1.0};
  for (double length : lengths)
  {
    RingSection ring;
    ring.lines[0].buffer[62] = 1.0;
    vq::ring_clang(ring, 0.0, 0.0, 0.5, length, 44100);
    EXPECT_DOUBLE_EQ(ring.lines[0].value, length * 0.45 + 0.5) << "length " << length;
  }
}

// process = type function × smoothed vol × 2, after stepping tone, vol and length.
TEST(RingSection, ProcessScalesTheTypeOutputBySmoothedVolume)
{
  for (uint64_t type = 0; type < 4; ++type)
  {
    RingSection section;
    RingSection reference;
    section.type = type;
    section.tone = 0.7;
    section.length = 0.9;
    section.vol = 0.8;
    double tone = 0.0, vol = 0.0, length = 0.0;
    for (int n = 0; n < 3000; ++n)
    {
      const Stereo y = {std::sin(n * 0.01) * (n < 400), std::cos(n * 0.013) * (n < 300)};
      tone = tone * 0.98 + 0.7 * 0.02;
      vol = vol * 0.98 + 0.8 * 0.02;
      length = length * 0.98 + 0.9 * 0.02;
      const Stereo expected =
          kRingFns[type](reference, y.l, y.r, tone * tone * tone, length, 48000) * vol * 2.0;
      const Stereo out = section.process(y, 48000);
      ASSERT_EQ(out, expected) << "type " << type << " frame " << n;
    }
    EXPECT_EQ(section.vol_smoothed.value, vol);
  }
}

TEST(RingSection, FirstFrameAfterCreationIsTwoPercentOfTheVolume)
{
  RingSection section;
  section.type = 1;
  section.vol = 1.0;
  const Stereo out = section.process({1.0, 0.0}, 44100);
  EXPECT_DOUBLE_EQ(section.vol_smoothed.value, 0.02);
  EXPECT_DOUBLE_EQ(out.l, 0.9 * 0.02 * 2.0);
  EXPECT_DOUBLE_EQ(out.r, 0.1 * 0.02 * 2.0);
}

// A type of 4 or more is silent and leaves the lines as they were, so a valid type resumes exactly
// where it stopped.
TEST(RingSection, OutOfRangeTypeFreezesTheLines)
{
  auto setup = [](RingSection& s)
  {
    s.type = 1;
    s.tone = s.tone_smoothed.value = 0.3;
    s.vol = s.vol_smoothed.value = 0.5;
    s.length = s.length_smoothed.value = 0.8;
  };
  auto input = [](int n) { return Stereo{n == 0 ? 1.0 : 0.0, n == 5 ? -0.5 : 0.0}; };

  RingSection reference, frozen;
  setup(reference);
  setup(frozen);
  for (int n = 0; n < 600; ++n)
  {
    reference.process(input(n), 44100);
    frozen.process(input(n), 44100);
  }

  const uint64_t bad_types[] = {4, 5, 1000, ~0ull};
  const auto lines_before = frozen.lines;
  for (uint64_t type : bad_types)
  {
    frozen.type = type;
    for (int n = 0; n < 300; ++n)
      ASSERT_EQ(frozen.process({0.3, -0.2}, 44100), (Stereo{0.0, 0.0})) << "type " << type;
  }
  for (int i = 0; i < 5; ++i)
  {
    EXPECT_EQ(frozen.lines[i].buffer, lines_before[i].buffer);
    EXPECT_EQ(frozen.lines[i].position, lines_before[i].position);
    EXPECT_EQ(frozen.lines[i].value, lines_before[i].value);
  }

  frozen.type = 1;
  for (int n = 600; n < 3000; ++n)
    ASSERT_EQ(frozen.process(input(n), 44100), reference.process(input(n), 44100)) << "frame " << n;
}

TEST(RingSection, ResetSilencesTheLinesAndKeepsSettings)
{
  RingSection section;
  section.type = 2;
  section.tone = 0.4;
  section.vol = 0.6;
  section.length = 1.0;
  for (int n = 0; n < 2000; ++n)
    section.process({std::sin(n * 0.1), std::cos(n * 0.2)}, 44100);
  const double vol_smoothed = section.vol_smoothed.value;
  const double tone_smoothed = section.tone_smoothed.value;
  const double length_smoothed = section.length_smoothed.value;

  section.reset();
  EXPECT_EQ(section.type, 2u);
  EXPECT_EQ(section.tone, 0.4);
  EXPECT_EQ(section.vol, 0.6);
  EXPECT_EQ(section.length, 1.0);
  EXPECT_EQ(section.vol_smoothed.value, vol_smoothed);
  EXPECT_EQ(section.tone_smoothed.value, tone_smoothed);
  EXPECT_EQ(section.length_smoothed.value, length_smoothed);
  for (const auto& line : section.lines)
  {
    EXPECT_EQ(line.buffer.size(), RingSection::kLineLength);
    EXPECT_EQ(line.value, 0.0);
    EXPECT_EQ(line.position, 0u);
  }
  for (int n = 0; n < 3000; ++n)
    ASSERT_EQ(section.process({0.0, 0.0}, 44100), (Stereo{0.0, 0.0})) << "frame " << n;
}

TEST(RingSection, ExtremeTonesAndRatesKeepTheLinesIntact)
{
  // Tones that drive a × T + b through zero or to infinity give huge or NaN offsets; the read index
  // must still be inside the 1024-sample line.
  const double tones[] = {-1e6, -0.5, -0.1, 1e6, std::nan(""), INFINITY, -INFINITY};
  const double rates[] = {1, 22050, 192000, 2147483647.0};
  for (uint64_t type = 0; type < 4; ++type)
    for (double tone : tones)
      for (double rate : rates)
      {
        RingSection section;
        section.type = type;
        section.tone = section.tone_smoothed.value = tone;
        section.vol = section.vol_smoothed.value = 1.0;
        for (int n = 0; n < 64; ++n)
          section.process({1.0, -1.0}, rate);
        for (const auto& line : section.lines)
        {
          ASSERT_EQ(line.buffer.size(), RingSection::kLineLength);
          ASSERT_LT(line.position, RingSection::kLineLength);
        }
      }
}

// One section stepped through changes of type, rate and tone must use the offsets of each step's own
// settings, never those of the step before.
TEST(RingSection, OffsetsFollowEveryChangeOfTypeRateAndTone)
{
  struct Step
  {
    int type;
    double rate;
    double tc;
    uint64_t line1_offset; // floor(rate × (1 − 1 / (a1 × T + b1))) mod 1024
  };
  const Step steps[] = {
      {1, 44100, 0.5, 61},  {1, 44100, 0.5, 61},  {1, 48000, 0.5, 888}, {0, 48000, 0.5, 865},
      {0, 48000, 1.0, 887}, {3, 48000, 1.0, 892}, {1, 44100, 0.5, 61},  {1, 44100, 0.0, 28},
  };
  RingSection ring;
  for (const auto& s : steps)
  {
    auto& line = ring.lines[0];
    for (size_t i = 0; i < line.buffer.size(); ++i)
      line.buffer[i] = static_cast<double>(i + 1);
    const uint64_t written = (line.position + 1) % 1024;
    kRingFns[s.type](ring, 0.0, 0.0, s.tc, 0.0, s.rate);
    const uint64_t read = (written + s.line1_offset) % 1024;
    const double marker = read == written ? 0.0 : static_cast<double>(read + 1);
    EXPECT_EQ(line.value, 0.5 * marker) << "type " << s.type << " rate " << s.rate << " tc " << s.tc;
  }
}
