// The two delay lines: interpolated reads, write order, wrap, the all-pass-like step and the guards
// that keep every index inside the buffer.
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

// Negative, rounding-to-the-length, over-long and non-finite delays must stay inside the buffer:
// they read the newest sample (delay 0) or the oldest one (delay length − 1).
TEST_F(FilledDelay, OutOfRangeDelaysStayInsideTheBuffer)
{
  struct Case
  {
    const char* what;
    double seconds;
    double rate;
    double expected;
  };
  const Case cases[] = {
      {"tiny positive delay whose wrapped position rounds to the length", 1e-300, 1.0, 8.0},
      {"negative delay", -3.0, 1.0, 8.0},
      {"large negative delay", -1e12, 44100.0, 8.0},
      {"delay of exactly length - 1", 7.0, 1.0, 1.0},
      {"delay between length - 1 and length", 7.5, 1.0, 1.0},
      {"delay of the length", 8.0, 1.0, 1.0},
      {"delay far beyond the buffer", 1e9, 192000.0, 1.0},
      {"infinite delay", kInf, 1.0, 1.0},
      {"negative infinite delay", -kInf, 1.0, 8.0},
      {"NaN delay", kNaN, 1.0, 8.0},
      {"NaN rate", 0.1, kNaN, 8.0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(line.read(c.seconds, c.rate), c.expected) << c.what;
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
