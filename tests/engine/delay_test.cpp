// The two delay lines: interpolated reads, write order, the single wrap, reads at every delay staying
// inside the buffer, and the all-pass-like step.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Ondrel/blocks/delay.h"
#include "Ondrel/blocks/fixed_size_delay.h"

using ondrel::Delay;
using ondrel::FixedSizeDelay;

namespace
{

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

TEST(Delay, InterpolatedReadsOfAnEightSampleLine)
{
  Delay line(8);
  line.write(1.0);
  EXPECT_EQ(line.read(0.0, 44100.0), 1.0) << "a read at 0 s gives the sample just written";
  line.write(0.0);

  struct Case
  {
    double seconds;
    double rate;
    double expected;
  };
  const Case cases[] = {
      {1.0, 1.0, 1.0},
      {0.25, 1.0, 0.25},
      {0.75, 1.0, 0.75},
      {1.0 / 44100.0, 44100.0, 1.0},
      {0.5 / 8000.0, 8000.0, 0.5},
      {0.0, 48000.0, 0.0},
      {2.0, 1.0, 0.0},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(line.read(c.seconds, c.rate), c.expected) << c.seconds << " s at " << c.rate << " Hz";
}

TEST(Delay, FirstWriteLandsAtIndexOneAfterCreationAndClear)
{
  Delay line(8);
  line.write(3.0);
  EXPECT_EQ(line.position, 1u);
  EXPECT_EQ(line.buffer[1], 3.0);
  EXPECT_EQ(line.buffer[0], 0.0);

  for (int i = 0; i < 11; ++i)
    line.write(i + 10.0);
  line.clear();
  EXPECT_EQ(line.position, 0u);
  for (double s : line.buffer)
    EXPECT_EQ(s, 0.0);
  line.write(5.0);
  EXPECT_EQ(line.position, 1u);
  EXPECT_EQ(line.buffer[1], 5.0);
}

// After writing 1..8 into an 8-sample line, index k holds k and index 0 holds 8 (the newest).
class FilledDelay : public ::testing::Test
{
protected:
  void SetUp() override
  {
    for (int i = 1; i <= 8; ++i)
      line.write(i);
    ASSERT_EQ(line.position, 0u);
  }
  Delay line{8};
};

TEST_F(FilledDelay, ReadsBelowZeroWrapToTheEndOfTheBuffer)
{
  struct Case
  {
    double samples;
    double expected;
  };
  const Case cases[] = {{0.0, 8.0}, {1.0, 7.0}, {2.5, 5.5}, {6.0, 2.0}, {7.0, 1.0}, {0.5, 7.5}};
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(line.read(c.samples, 1.0), c.expected) << c.samples << " samples";
}

TEST_F(FilledDelay, TinyDelayWhoseWrapRoundsToTheLengthReadsIndexZero)
{
  EXPECT_EQ(line.read(1e-300, 1.0), 8.0);
}

// Eleven writes of 1 to 11 into an 8-sample line leave position 3: index 3 holds 11, 2 holds 10, 1
// holds 9, 0 holds 8, and 7 down to 4 hold 7 down to 4; a delay of d samples within the line reads
// 11 − d. Negative delays and delays up to position + length samples read what the single wrap gives;
// beyond that a finite delay goes round the line again, and a NaN or infinite delay reads the sample
// written last.
TEST(Delay, ReadsAtEveryDelayStayInsideTheBuffer)
{
  Delay line(8);
  for (int v = 1; v <= 11; ++v)
    line.write(v);
  ASSERT_EQ(line.position, 3u);

  struct Case
  {
    const char* what;
    double samples;
    double expected;
  };
  const Case cases[] = {
      {"within the line", 2.25, 8.75},
      {"negative: p = 5", -2.0, 5.0},
      {"negative: p = 4.5", -1.5, 4.5},
      {"negative: p = 7, the last index", -4.0, 7.0},
      {"negative: p = 7.5, between the last index and the first", -4.5, 7.5},
      {"between length - 1 and the length: p = 3.5", 7.5, 7.5},
      {"the length: p = 3", 8.0, 11.0},
      {"past the length: p = 1.5", 9.5, 9.5},
      {"position + length, the farthest one wrap reaches: p = 0", 11.0, 8.0},
      {"beyond one wrap: 11.5 goes round as 3.5", 11.5, 7.5},
      {"beyond one wrap: 20 goes round as 4", 20.0, 7.0},
      {"far beyond one wrap: 8e9 + 2 goes round as 2", 8e9 + 2.0, 9.0},
      {"negative beyond the end: p = 8 goes round to 0", -5.0, 8.0},
      {"negative beyond the end: p = 15.25 goes round to 7.25", -12.25, 7.25},
      {"NaN", std::numeric_limits<double>::quiet_NaN(), 11.0},
      {"infinite", kInf, 11.0},
      {"negative infinite", -kInf, 11.0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(line.read(c.samples, 1.0), c.expected) << c.what;
  // The delay is seconds times rate: a NaN or infinite rate is a non-finite delay too.
  EXPECT_EQ(line.read(2.0 / 44100.0, 44100.0), 9.0);
  EXPECT_EQ(line.read(0.1, kNaN), 11.0);
  EXPECT_EQ(line.read(0.1, kInf), 11.0);
  EXPECT_EQ(line.read(-0.1, kInf), 11.0);
}

TEST(Delay, WrappedPositionThatRoundsToTheLengthReadsIndexZero)
{
  // Position 3 with a delay one step above 3 samples wraps to 8 − 2^-51, which rounds to 8 exactly.
  Delay line(8);
  for (int i = 1; i <= 3; ++i)
    line.write(i * 10.0);
  line.buffer[0] = 42.0;
  line.buffer[7] = -1.0;
  EXPECT_EQ(line.read(std::nextafter(3.0, 4.0), 1.0), 42.0);
}

TEST(FixedSizeDelay, StepsMatchTheAllPassRecurrence)
{
  struct Case
  {
    uint64_t length;
    double g;
    std::vector<double> inputs;
    std::vector<double> expected;
  };
  const Case cases[] = {
      {2, 0.5, {1, 0, 0, 0}, {-0.5, 1.0, -0.25, 0.5}},
      {3, 0.0, {1, 2, 3, 4, 5}, {0, 0, 1, 2, 3}},
      {1, 0.0, {1, -2, 3}, {1, -2, 3}},
      {1, 0.5, {1, 0, 0}, {0.5, 0.25, 0.125}},
  };
  for (const auto& c : cases)
  {
    auto line = FixedSizeDelay::with_length(c.length);
    for (size_t n = 0; n < c.inputs.size(); ++n)
      EXPECT_DOUBLE_EQ(line.process(c.inputs[n], c.g), c.expected[n])
          << "length " << c.length << " g " << c.g << " step " << n;
  }
}

TEST(FixedSizeDelay, LengthFromSeconds)
{
  struct Case
  {
    double seconds;
    double rate;
    size_t length;
  };
  const Case cases[] = {
      {0.0131345, 44100.0, 579}, {0.00622385, 44100.0, 274}, {0.0013356, 44100.0, 58},
      {0.0011392, 44100.0, 50},  {0.0, 44100.0, 0},          {-0.01, 44100.0, 0},
      {kNaN, 44100.0, 0},        {0.01, -44100.0, 0},        {0.0131345, 96000.0, 1260},
  };
  for (const auto& c : cases)
  {
    const auto line = FixedSizeDelay::from_seconds(c.seconds, c.rate);
    EXPECT_EQ(line.buffer.size(), c.length) << c.seconds << " s at " << c.rate << " Hz";
    EXPECT_EQ(line.position, 0u);
    EXPECT_EQ(line.value, 0.0);
  }
}

TEST(FixedSizeDelay, EmptyLineGivesSilenceInsteadOfIndexingNothing)
{
  auto line = FixedSizeDelay::from_seconds(kNaN, 44100.0);
  ASSERT_TRUE(line.buffer.empty());
  EXPECT_EQ(line.process(1.0, 0.5), 0.0);
  EXPECT_EQ(line.process(-3.0, 0.9), 0.0);
}

// A cleared line must be indistinguishable from a fresh one: same outputs for the same inputs.
TEST(DelayLines, ClearedLinesBehaveLikeFreshOnes)
{
  std::vector<double> inputs;
  for (int n = 0; n < 200; ++n)
    inputs.push_back(std::sin(n * 0.37) + (n % 7 == 0 ? 1.0 : 0.0));

  auto run_fixed = [&](FixedSizeDelay& line)
  {
    std::vector<double> out;
    for (double x : inputs)
      out.push_back(line.process(x, 0.6));
    return out;
  };
  auto run_delay = [&](Delay& line)
  {
    std::vector<double> out;
    for (size_t n = 0; n < inputs.size(); ++n)
    {
      line.write(inputs[n]);
      out.push_back(line.read((n % 13) * 0.37, 1.0));
    }
    return out;
  };

  auto fixed = FixedSizeDelay::with_length(17);
  const auto fixed_fresh = run_fixed(fixed);
  fixed.clear();
  EXPECT_EQ(run_fixed(fixed), fixed_fresh);

  Delay delay(23);
  const auto delay_fresh = run_delay(delay);
  delay.clear();
  EXPECT_EQ(run_delay(delay), delay_fresh);
}
