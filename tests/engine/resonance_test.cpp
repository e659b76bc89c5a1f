// The resonance section: network construction, type selection, the negated right channel, the gains
// and feedback at decay 0, the tinny and rich read delays, reset to exact silence, and the line
// lengths at other rates. Expected filter outputs come from the reference arithmetic, not the
// engine's own filter.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "Ondrel/blocks/random.h"
#include "lib/resonance_section.h"
#include "reference_dsp.h"

using ondrel::Stereo;
using vq::ResonanceNetwork;
using vq::ResonanceSection;

namespace
{

// The section holds 16 one-second lines: keep it off the stack.
std::unique_ptr<ResonanceSection> make_section()
{
  return std::make_unique<ResonanceSection>();
}

ResonanceNetwork& network(ResonanceSection& s, int type)
{
  switch (type)
  {
  case 0:
    return s.dark;
  case 1:
    return s.tinny;
  case 2:
    return s.rattly;
  default:
    return s.rich;
  }
}

Stereo process_network(ResonanceSection& s, int type, double m, double t, double k, double rate)
{
  switch (type)
  {
  case 0:
    return s.dark.process(m, t, k, rate);
  case 1:
    return s.tinny.process(m, t, k, rate);
  case 2:
    return s.rattly.process(m, t, k, rate);
  default:
    return s.rich.process(m, t, k, rate);
  }
}

double excitation(int n)
{
  return n < 200 ? std::sin(n * 0.21) + std::sin(n * 0.057) : 0.0;
}

template <class Buffer> bool line_is_silent(const Buffer& buffer)
{
  for (double s : buffer)
    if (s != 0.0) return false;
  return true;
}

bool network_is_untouched(const ResonanceNetwork& net)
{
  if (net.feedback != 0.0 || net.high_pass_filter.counter != 0 || net.low_pass_filter.counter != 0)
    return false;
  for (const auto& stage : net.stages)
    if (stage.delay_line.position != 0 || stage.allpass_a.position != 0 || stage.allpass_b.position != 0 ||
        !line_is_silent(stage.delay_line.buffer) || !line_is_silent(stage.allpass_a.buffer) ||
        !line_is_silent(stage.allpass_b.buffer))
      return false;
  return true;
}

} // namespace

// The all-pass lengths are trunc(seconds × 44100) and stay so whatever rate the section runs at.
TEST(ResonanceSection, LineLengthsAreFixedAtCreationAndSurviveOtherRates)
{
  const std::array<std::array<size_t, 8>, 4> lengths = {{
      {579, 274, 358, 450, 557, 146, 192, 790}, // dark
      {57, 53, 50, 57, 72, 57, 75, 58},         // tinny
      {57, 98, 182, 133, 380, 190, 163, 349},   // rattly
      {57, 53, 182, 133, 204, 190, 163, 349},   // rich
  }};
  const std::array<std::array<double, 4>, 4> delay_seconds = {{
      {0.0584, 0.0224, 0.0595, 0.0971},
      {0, 0, 0, 0},
      {0.0074, 0.0124, 0.0335, 0.0411},
      {0, 0, 0, 0},
  }};
  auto section = make_section();
  auto check = [&](const char* when)
  {
    for (int type = 0; type < 4; ++type)
      for (int stage = 0; stage < 4; ++stage)
      {
        const auto& block = network(*section, type).stages[stage];
        EXPECT_EQ(block.allpass_a.buffer.size(), lengths[type][stage * 2]) << when << type << "/" << stage;
        EXPECT_EQ(block.allpass_b.buffer.size(), lengths[type][stage * 2 + 1])
            << when << type << "/" << stage;
        EXPECT_EQ(block.delay_line.buffer.size(), 44100u) << when << type << "/" << stage;
        if (type == 0 || type == 2)
        {
          EXPECT_EQ(block.delay_seconds, delay_seconds[type][stage]) << when << type << "/" << stage;
        }
      }
  };
  check("created ");
  section->vol = 1.0;
  section->decay = 0.9;
  section->tone = 1.0;
  for (uint64_t type = 0; type < 4; ++type)
  {
    section->type = type;
    for (int n = 0; n < 3000; ++n)
      section->process({excitation(n), 0.0}, n % 2 ? 96000.0 : 192000.0);
  }
  check("after 96/192 kHz ");
}

TEST(ResonanceSection, TypeSelectsOneNetworkAndThreeOrMoreIsRich)
{
  struct Case
  {
    uint64_t type;
    int network;
  };
  const Case cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 3}, {17, 3}, {~0ull, 3}};
  for (const auto& c : cases)
  {
    auto section = make_section();
    auto reference = make_section();
    section->type = c.type;
    section->tone = 0.6;
    section->decay = 0.8;
    section->vol = 0.7;
    double t = 0.0, v = 0.0, k = 0.0;
    for (int n = 0; n < 1500; ++n)
    {
      const Stereo y = {excitation(n), 0.5 * excitation(n + 3)};
      t = t * 0.98 + 0.6 * 0.02;
      v = v * 0.98 + 0.7 * 0.02;
      k = k * 0.98 + 0.8 * 0.02;
      // The rattly network draws from this thread's generator: give both runs the same draw.
      ondrel::thread_random().seed(1000 + n);
      const Stereo expected = process_network(*reference, c.network, y.l + y.r, t, k, 44100.0) * v * 2.0;
      ondrel::thread_random().seed(1000 + n);
      const Stereo out = section->process(y, 44100.0);
      ASSERT_EQ(out, expected) << "type " << c.type << " frame " << n;
    }
    for (int other = 0; other < 4; ++other)
    {
      if (other != c.network)
      {
        EXPECT_TRUE(network_is_untouched(network(*section, other)))
            << "type " << c.type << " advanced network " << other;
      }
    }
  }
}

TEST(ResonanceSection, RightChannelIsTheLeftNegated)
{
  for (uint64_t type = 0; type < 4; ++type)
  {
    auto section = make_section();
    section->type = type;
    section->tone = 0.35;
    section->decay = 1.0;
    section->vol = 0.9;
    bool heard = false;
    for (int n = 0; n < 6000; ++n)
    {
      const Stereo out = section->process({excitation(n), -0.25 * excitation(n + 11)}, 48000.0);
      ASSERT_EQ(out.r, -out.l) << "type " << type << " frame " << n;
      heard = heard || out.l != 0.0;
    }
    EXPECT_TRUE(heard) << "type " << type;
  }
}

// With decay 0 nothing is fed back (tinny: while 1.2k is not above S) and the first frame of an
// impulse shows the first stages' gains: each all-pass line returns −g·x, the delay reads 0.
TEST(ResonanceSection, DecayZeroFeedsBackNothingAndUsesTheBaseGains)
{
  const double rate = 44100.0, t = 0.5, m = 1.0;
  // The filters in front of the stages, as each network runs them on its first frame.
  struct Case
  {
    int type;
    double (*first_stage_input)(double m, double t, double rate);
    double (*output_over_input)(); // left output divided by the first stage's input
  };
  const Case cases[] = {
      {0,
       [](double m, double t, double rate)
       {
         ref::Svf lp, hp;
         return hp.high_pass(lp.low_pass(m, t * 1580 + 880, 0.5, rate), t * 1980 + 850, 0.5, rate);
       },
       // o1 = 0.6·(−2·0.7·x), o2 = 0.6·(−2·0.7·o1), out = 2·o2
       [] { return 2.0 * (0.6 * (-2 * 0.7)) * (0.6 * (-2 * 0.7)); }},
      {1,
       [](double m, double t, double rate)
       {
         const double S = t * 0.8 + 0.2;
         ref::Svf lp, hp;
         return lp.low_pass(hp.high_pass(m, S * 1780 + 430, 0.8, rate), S * 2280 + 480, 0.8, rate);
       },
       // o1 = −2·0.65·x, out = −2·o1
       [] { return -2.0 * (-2 * 0.65); }},
      {2,
       [](double m, double t, double rate)
       {
         ref::Svf lp, hp;
         const double h = hp.high_pass(m, t * 8600 + 600, 0.7, rate);
         ondrel::thread_random().seed(7);
         const double n = ondrel::thread_random().uniform01();
         return lp.low_pass(n * h * 0.1, t * 8880 + 680, 0.8, rate);
       },
       // g1 = 0.5, g2 = −0.5: o1 = −x, o2 = −2·(−0.5)·o1 = o1, out = 10·(0.5·o2 − o1)
       [] { return 10.0 * (0.5 * -1.0 - -1.0); }},
      {3,
       [](double m, double t, double rate)
       {
         ref::Svf lp, hp;
         return lp.low_pass(hp.high_pass(m, t * 1600 + 600, 0.7, rate) * 0.015, t * 1680 + 680, 0.8, rate);
       },
       // g1 = 0.5: o1 = −x, out = −60·o1
       [] { return -60.0 * -1.0; }},
  };
  for (const auto& c : cases)
  {
    auto section = make_section();
    const double x = c.first_stage_input(m, t, rate);
    ASSERT_NE(x, 0.0);
    ondrel::thread_random().seed(7);
    const Stereo out = process_network(*section, c.type, m, t, 0.0, rate);
    EXPECT_NEAR(out.l, c.output_over_input() * x, 1e-12 * std::fabs(x)) << "type " << c.type;
    EXPECT_EQ(network(*section, c.type).feedback, 0.0) << "type " << c.type;
    for (int n = 1; n < 3000; ++n)
    {
      process_network(*section, c.type, excitation(n), t, 0.0, rate);
      ASSERT_EQ(network(*section, c.type).feedback, 0.0) << "type " << c.type << " frame " << n;
    }
  }

  // Tinny feeds back once 1.2k exceeds S = 0.6 (t = 0.5).
  auto section = make_section();
  for (int n = 0; n < 3000; ++n)
    section->tinny.process(excitation(n), t, 0.49, rate);
  EXPECT_EQ(section->tinny.feedback, 0.0);
  bool fed_back = false;
  for (int n = 0; n < 3000; ++n)
  {
    section->tinny.process(excitation(n), t, 0.51, rate);
    fed_back = fed_back || section->tinny.feedback != 0.0;
  }
  EXPECT_TRUE(fed_back);
}

TEST(ResonanceSection, TinnyAndRichReadDelaysFromTheTone)
{
  struct Case
  {
    double s;
    std::array<double, 4> seconds;
  };
  const Case cases[] = {
      {1.0, {0.0266245, 0.038645, 0.077525, 0.057645}}, // tinny at tone 1, rich at tone 1
      {0.2, {0.0151649, 0.025569, 0.034945, 0.047769}}, // tinny at tone 0
      {0.0, {0.0123, 0.0223, 0.0243, 0.0453}},          // rich at tone 0
  };
  for (const auto& c : cases)
  {
    const auto seconds = vq::resonance_tone_delays(c.s);
    for (int i = 0; i < 4; ++i)
      EXPECT_DOUBLE_EQ(seconds[i], c.seconds[i]) << "s " << c.s << " stage " << i + 1;
  }
}

// After a reset, silence in gives exact zeros out, for every network (the rattly noise only
// multiplies the signal).
TEST(ResonanceSection, ResetThenSilenceGivesExactZeros)
{
  for (uint64_t type = 0; type < 4; ++type)
  {
    auto section = make_section();
    section->type = type;
    section->tone = 0.8;
    section->decay = 1.0;
    section->vol = 1.0;
    for (int n = 0; n < 4000; ++n)
      section->process({excitation(n), excitation(n + 50)}, 44100.0);
    const double vol_smoothed = section->vol_smoothed.value;

    section->reset();
    EXPECT_EQ(section->type, type);
    EXPECT_EQ(section->vol_smoothed.value, vol_smoothed);
    EXPECT_EQ(section->tone, 0.8);
    for (int net = 0; net < 4; ++net)
      EXPECT_TRUE(network_is_untouched(network(*section, net))) << "type " << type << " network " << net;
    for (int n = 0; n < 5000; ++n)
      ASSERT_EQ(section->process({0.0, 0.0}, 44100.0), (Stereo{0.0, 0.0}))
          << "type " << type << " frame " << n;
  }
}

TEST(ResonanceSection, VolumeStartsFromSilenceAndGlides)
{
  auto section = make_section();
  section->type = 1;
  section->vol = 1.0;
  section->process({1.0, 0.0}, 44100.0);
  EXPECT_DOUBLE_EQ(section->vol_smoothed.value, 0.02);
  section->process({0.0, 0.0}, 44100.0);
  EXPECT_DOUBLE_EQ(section->vol_smoothed.value, 0.02 * 0.98 + 0.02);
}

// Tones far outside 0..1 give negative or huge read delays in the tinny and rich networks, and
// infinite or NaN gains; every read must stay inside its line (the sanitizer run checks the bounds).
TEST(ResonanceSection, ExtremeSettingsKeepEveryReadInsideItsLine)
{
  const double tones[] = {-1e9, -5.0, -2.0, -1.5, 7.0, 1e9, NAN, INFINITY, -INFINITY};
  const double rates[] = {1.0, 22050.0, 192000.0, 1e7};
  auto section = make_section();
  section->vol = 1.0;
  section->decay = 1.0;
  for (uint64_t type = 0; type < 4; ++type)
    for (double tone : tones)
      for (double rate : rates)
      {
        section->type = type;
        section->tone = section->tone_smoothed.value = tone;
        for (int n = 0; n < 40; ++n)
          section->process({excitation(n), 1e300}, rate);
        section->reset();
      }
  for (int n = 0; n < 100; ++n)
    ASSERT_EQ(section->process({0.0, 0.0}, 44100.0), (Stereo{0.0, 0.0}));
}

// On an impulse's first frame every delay read is 0 and every all-pass line returns −g·x, so each
// stage gives −2g times its input (dark: times 0.6 as well). The feedback stored after that frame
// then follows from each network's D, stage gains and feedback mix alone.
TEST(ResonanceSection, FirstFrameFeedbackFollowsDecayAndTone)
{
  const double rate = 44100.0, t = 0.3, k = 0.8, m = 1.0;
  auto chain = [](double x, const double(&g)[4], double scale, double(&o)[4])
  {
    for (int i = 0; i < 4; ++i)
      o[i] = x = scale * (-2.0 * g[i] * x);
  };
  auto mix = [](const double(&o)[4]) { return ((-o[0] + o[1] * 0.5) + o[2] / (-3.0)) + o[3] * 0.25; };

  struct Case
  {
    int type;
    double first_stage_input;
    double expected_feedback;
  };
  std::vector<Case> cases;
  {
    ref::Svf lp, hp;
    const double x = hp.high_pass(lp.low_pass(m, t * 1580 + 880, 0.5, rate), t * 1980 + 850, 0.5, rate);
    const double D = k / (t + 3) * 0.6, g = D * 0.25 + 0.7;
    double o[4];
    chain(x, {g, g, g, g}, 0.6, o);
    cases.push_back({0, x, o[3] * D});
  }
  {
    const double S = t * 0.8 + 0.2;
    ref::Svf lp, hp;
    const double x = lp.low_pass(hp.high_pass(m, S * 1780 + 430, 0.8, rate), S * 2280 + 480, 0.8, rate);
    double o[4];
    chain(x, {0.65, -0.65, -0.65, -0.65}, 1.0, o);
    cases.push_back({1, x, (k * 1.2 - S) * mix(o)});
  }
  {
    ref::Svf lp, hp;
    const double h = hp.high_pass(m, t * 8600 + 600, 0.7, rate);
    ondrel::thread_random().seed(99);
    const double n = ondrel::thread_random().uniform01();
    const double x = lp.low_pass(n * h * 0.1, t * 8880 + 680, 0.8, rate);
    const double D = k / (t + 4) * 1.6;
    double o[4];
    chain(x, {D * 0.35 + 0.5, D * -0.4 - 0.5, D * 0.35 + 0.5, D * -0.3 - 0.5}, 1.0, o);
    cases.push_back({2, x, mix(o) * D});
  }
  {
    ref::Svf lp, hp;
    const double x =
        lp.low_pass(hp.high_pass(m, t * 1600 + 600, 0.7, rate) * 0.015, t * 1680 + 680, 0.8, rate);
    const double D = k / (t + 2) * 1.6, g = D * -0.6 - 0.5;
    double o[4];
    chain(x, {D * 0.48 + 0.5, g, g, g}, 1.0, o);
    cases.push_back({3, x, mix(o) * D});
  }

  for (const auto& c : cases)
  {
    auto section = make_section();
    ASSERT_NE(c.first_stage_input, 0.0);
    ondrel::thread_random().seed(99);
    process_network(*section, c.type, m, t, k, rate);
    const double fb = network(*section, c.type).feedback;
    EXPECT_NE(fb, 0.0) << "type " << c.type;
    EXPECT_NEAR(fb, c.expected_feedback, 1e-12 * std::fabs(c.expected_feedback)) << "type " << c.type;
  }
}

// The stored feedback re-enters each network at its own point: dark before the filters, tinny before
// the filters scaled by 0.12, rattly after the high-pass (before the noise), rich after the high-pass
// (before the 0.015). With silence in and feedback 1, the first stage sees only the fed-back path.
TEST(ResonanceSection, FeedbackReentersAtEachNetworksOwnPoint)
{
  const double rate = 48000.0, t = 0.7;
  struct Case
  {
    int type;
    double first_stage_input;
    double output_over_input; // with decay 0, as in DecayZeroFeedsBackNothingAndUsesTheBaseGains
  };
  std::vector<Case> cases;
  {
    ref::Svf lp, hp;
    cases.push_back({0, hp.high_pass(lp.low_pass(1.0, t * 1580 + 880, 0.5, rate), t * 1980 + 850, 0.5, rate),
                     2.0 * (0.6 * (-2 * 0.7)) * (0.6 * (-2 * 0.7))});
  }
  {
    const double S = t * 0.8 + 0.2;
    ref::Svf lp, hp;
    cases.push_back(
        {1, lp.low_pass(hp.high_pass(0.12, S * 1780 + 430, 0.8, rate), S * 2280 + 480, 0.8, rate), 2.6});
  }
  {
    ondrel::thread_random().seed(5);
    const double n = ondrel::thread_random().uniform01();
    ref::Svf lp;
    cases.push_back({2, lp.low_pass(n * 1.0 * 0.1, t * 8880 + 680, 0.8, rate), 5.0});
  }
  {
    ref::Svf lp;
    cases.push_back({3, lp.low_pass(0.015, t * 1680 + 680, 0.8, rate), 60.0});
  }
  for (const auto& c : cases)
  {
    auto section = make_section();
    network(*section, c.type).feedback = 1.0;
    ondrel::thread_random().seed(5);
    const Stereo out = process_network(*section, c.type, 0.0, t, 0.0, rate);
    ASSERT_NE(c.first_stage_input, 0.0);
    EXPECT_NEAR(out.l, c.output_over_input * c.first_stage_input, 1e-12 * std::fabs(out.l))
        << "type " << c.type;
  }
}

// A stage with gain 0 passes an impulse through each line once: the all-pass lines after their
// length − 1 samples whatever the rate, the interpolating line after delay_seconds × rate samples,
// split between the two neighbouring frames.
TEST(ResonanceSection, StageArrivalsAtTheCreationRateAndAtOtherRates)
{
  struct Case
  {
    double rate;
    std::vector<std::pair<int, double>> arrivals; // frame, value; every other frame is 0
  };
  // Dark stage 1: all-pass lines of 579 and 274 samples, read delay 0.0584 s.
  const Case cases[] = {
      {44100.0, {{273, 1.0}, {578, 1.0}, {2575, 0.56}, {2576, 0.44}}},
      {96000.0, {{273, 1.0}, {578, 1.0}, {5606, 0.6}, {5607, 0.4}}},
  };
  for (const auto& c : cases)
  {
    auto section = make_section();
    auto& stage = section->dark.stages[0];
    size_t next = 0;
    for (int n = 0; n < 6000; ++n)
    {
      const double out = stage.process(n == 0 ? 1.0 : 0.0, c.rate, 0.0, stage.delay_seconds);
      if (next < c.arrivals.size() && c.arrivals[next].first == n)
      {
        EXPECT_NEAR(out, c.arrivals[next].second, 1e-9) << "rate " << c.rate << " frame " << n;
        ++next;
      }
      else
      {
        ASSERT_EQ(out, 0.0) << "rate " << c.rate << " frame " << n;
      }
    }
    EXPECT_EQ(next, c.arrivals.size());
  }
}

// With decay 0 the tinny and rich networks feed nothing back (rich's first stage gain is 0.5) and are
// heard at their first stage, so an impulse shows that stage's read delay: tinny's follows S = 0.8t + 0.2,
// rich's the tone t itself. Worked out apart from the networks' code, filters, lines and read included; same
// operations in the same order: equal bit for bit.
TEST(ResonanceSection, TinnyAndRichFirstStagesReadAtTheirToneDelays)
{
  const struct
  {
    int type;
    double t;
    double rate;
  } cases[] = {{1, 0.5, 44100.0}, {1, 0.0, 48000.0}, {3, 0.5, 44100.0}, {3, 1.0, 48000.0}};
  for (const auto& c : cases)
  {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " tone " << c.t << " rate " << c.rate);
    auto section = make_section();
    ref::Svf hp, lp;
    // Both networks' first stages: all-pass lines of 0.0013134 s and 0.00122385 s.
    ref::ResonanceStage stage(0.0013134, 0.00122385);
    const double S = c.t * 0.8 + 0.2;
    double peak_frame = -1.0, peak = 0.0;
    for (int n = 0; n < 4000; ++n)
    {
      const double m = n == 0 ? 1.0 : 0.0;
      const Stereo got = process_network(*section, c.type, m, c.t, 0.0, c.rate);
      double want = 0.0;
      if (c.type == 1)
      {
        const double l =
            lp.low_pass(hp.high_pass(m, S * 1780.0 + 430.0, 0.8, c.rate), S * 2280.0 + 480.0, 0.8, c.rate);
        want = -2.0 * stage.step(l, c.rate, 0.65, S * 0.0143245 + 0.0123);
      }
      else
      {
        const double v = hp.high_pass(m, c.t * 1600.0 + 600.0, 0.7, c.rate) * 0.015;
        const double l = lp.low_pass(v, c.t * 1680.0 + 680.0, 0.8, c.rate);
        want = -60.0 * stage.step(l, c.rate, 0.5, c.t * 0.0143245 + 0.0123);
      }
      ASSERT_EQ(got.l, want) << "frame " << n;
      ASSERT_EQ(got.r, -want) << "frame " << n;
      if (n > 200 && std::fabs(want) > peak)
      {
        peak = std::fabs(want);
        peak_frame = n;
      }
    }
    // The delayed impulse arrives near the read delay (the filters spread it over a few frames).
    const double delay = (c.type == 1 ? S : c.t) * 0.0143245 + 0.0123;
    EXPECT_NEAR(peak_frame, delay * c.rate, 40.0);
  }
}
