// The global chain: the filter's stages against the formulas, filter cutoffs and switch clearing, the
// drive curve, the master glide and the output clamp with its NaN rule.
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine.h"
#include "lib/global_chain.h"
#include "reference_dsp.h"
#include "render_helper.h"

using vq::GlobalChain;

namespace
{

const double kNan = std::numeric_limits<double>::quiet_NaN();

// Runs the chain over the given left/right inputs and returns its output.
std::vector<double> run(GlobalChain& chain, const std::vector<double>& input, uint64_t rate = 44100)
{
  std::vector<double> data = input;
  std::vector<double*> frames(data.size() / 2);
  for (size_t i = 0; i < frames.size(); ++i)
    frames[i] = &data[2 * i];
  vq::global_render(chain, frames.data(), frames.size(), rate);
  return data;
}

std::unique_ptr<GlobalChain> settled_chain()
{
  auto chain = std::make_unique<GlobalChain>();
  chain->master.smoothed.snap(1.0);
  chain->drive.smoothed.snap(1.0);
  return chain;
}

} // namespace

TEST(GlobalChain, FilterCutoffs)
{
  const struct
  {
    double f;
    double low_pass;
    double high_pass;
  } cases[] = {{0.0, 500.0, 500.0195},  {0.25, 5375.0, 500.0195}, {0.5, 20000.0, 500.0195},
               {0.75, 20000.0, 5375.0}, {1.0, 20000.0, 20000.0},  {kNan, 20000.0, 500.0195}};
  for (const auto& c : cases)
  {
    EXPECT_NEAR(vq::filter_low_pass_cutoff(c.f), c.low_pass, 1e-4) << c.f;
    EXPECT_NEAR(vq::filter_high_pass_cutoff(c.f), c.high_pass, 1e-4) << c.f;
  }
}

TEST(GlobalChain, OutputClamp)
{
  const struct
  {
    double in;
    double out;
  } cases[] = {{0.0, 0.0},
               {0.5, 0.5},
               {0.95, 0.95},
               {0.951, 0.95},
               {-3.0, -0.95},
               {kNan, -0.95},
               {std::numeric_limits<double>::infinity(), 0.95},
               {-std::numeric_limits<double>::infinity(), -0.95},
               {-0.0, -0.0}};
  for (const auto& c : cases)
    EXPECT_EQ(vq::output_clamp(c.in), c.out) << c.in;
}

TEST(GlobalChain, AllSwitchesOffGivesTwiceTheInputTimesMaster)
{
  auto chain = std::make_unique<GlobalChain>();
  chain->master.target = 0.7;
  const std::vector<double> in = {0.1, -0.2, 0.3, 0.05, -0.4, 0.45, 0.9, -0.9, kNan, 0.0};
  const std::vector<double> out = run(*chain, in);
  double m = 0.0;
  for (size_t i = 0; i < in.size(); i += 2)
  {
    m = m * 0.98 + 0.7 * 0.02; // the master rises from 0 on a new chain
    EXPECT_EQ(out[i], vq::output_clamp((in[i] + in[i]) * m)) << i;
    EXPECT_EQ(out[i + 1], vq::output_clamp((in[i + 1] + in[i + 1]) * m)) << i;
  }
  EXPECT_EQ(out[8], -0.95) << "a NaN sample leaves as the lower limit";
}

TEST(GlobalChain, DriveCurve)
{
  EXPECT_NEAR(vq::drive_shape(3.0), 0.8, 1e-15);
  EXPECT_NEAR(vq::drive_shape(-3.0), -0.8, 1e-15);
  EXPECT_EQ(vq::drive_shape(0.0), 0.0);
  EXPECT_NEAR(vq::drive_shape(1e6) / 1e6, 0.8 / 9.0, 1e-6);
  for (double s = 0.0; s < 3.0; s += 0.01)
    ASSERT_LT(vq::drive_shape(s), vq::drive_shape(s + 0.01));

  // Drive on with its smoother at 1: S = 21.4 z, so z = 3 / 21.4 gives 0.8 (z is the input twice).
  auto chain = settled_chain();
  chain->drive.on.state = ondrel::SmoothSwitch::State::On;
  const double x = 1.5 / 21.4;
  const std::vector<double> out = run(*chain, {x, -x});
  EXPECT_NEAR(out[0], 0.8, 1e-12);
  EXPECT_NEAR(out[1], -0.8, 1e-12);
}

TEST(GlobalChain, FilterSwitchSetClearsTheStagesEveryTime)
{
  auto chain = settled_chain();
  vq::global_set_param(*chain, kParamFilterOnOff, 1.0);
  std::vector<double> in(2 * 100, 0.3);
  run(*chain, in);
  ASSERT_NE(chain->filter.stages[2].s1, 0.0);
  const ondrel::SmoothSwitch before = chain->filter.on;
  vq::global_set_param(*chain, kParamFilterOnOff, 1.0); // same value
  EXPECT_EQ(chain->filter.on.state, before.state);
  EXPECT_EQ(chain->filter.on.fade, before.fade);
  for (const ondrel::Svf& s : chain->filter.stages)
  {
    EXPECT_EQ(s.s1, 0.0);
    EXPECT_EQ(s.s2, 0.0);
    EXPECT_EQ(s.counter, 0u);
  }
}

TEST(GlobalChain, ResetKeepsSwitchesSmoothersAndTargets)
{
  auto chain = std::make_unique<GlobalChain>();
  for (int index : {kParamRingOnOff, kParamResonanceOnOff, kParamFilterOnOff, kParamDriveOnOff})
    vq::global_set_param(*chain, static_cast<uint64_t>(index), 1.0);
  vq::global_set_param(*chain, kParamFilter, 0.3);
  vq::global_set_param(*chain, kParamMasterVolume, 0.6);
  run(*chain, std::vector<double>(2 * 10, 0.2));
  const GlobalChain& c = *chain;
  const double fade = c.filter.on.fade;
  const double master = c.master.smoothed.value;
  const double filter = c.filter.smoothed.value;
  vq::global_reset(*chain);
  EXPECT_EQ(c.filter.on.state, ondrel::SmoothSwitch::State::FadingIn);
  EXPECT_EQ(c.filter.on.fade, fade);
  EXPECT_EQ(c.drive.on.fade, fade);
  EXPECT_EQ(c.master.smoothed.value, master);
  EXPECT_EQ(c.filter.smoothed.value, filter);
  EXPECT_EQ(c.filter.target, 0.3);
  EXPECT_EQ(c.master.target, 0.6);
  for (const ondrel::Svf& s : c.filter.stages)
    EXPECT_EQ(s.counter, 0u);
}

TEST(GlobalChain, EmptyBlockMovesNothing)
{
  auto chain = std::make_unique<GlobalChain>();
  vq::global_set_param(*chain, kParamDriveOnOff, 1.0);
  run(*chain, {});
  EXPECT_EQ(chain->master.smoothed.value, 0.0);
  EXPECT_EQ(chain->drive.on.fade, 0.0);
}

TEST(GlobalChain, NanAndLoudSignalsThroughTheEngine)
{
  Engine* e = engine_create(8);
  vqtest::set_plain_metal(e);
  engine_set_param(e, kParamMasterVolume, 400.0, 0);
  engine_note_on(e, 60, 127, 0);
  vqtest::Block b = vqtest::process(e, 4096);
  bool hit_top = false, hit_bottom = false;
  for (int i = 0; i < b.size(); ++i)
  {
    ASSERT_LE(std::fabs(b.left(i)), 0.95);
    hit_top = hit_top || b.left(i) == 0.95;
    hit_bottom = hit_bottom || b.left(i) == -0.95;
  }
  EXPECT_TRUE(hit_top && hit_bottom);

  engine_set_param(e, kParamMasterVolume, kNan, 0);
  vqtest::Block nan_block = vqtest::process(e, 64);
  for (int i = 0; i < nan_block.size(); ++i)
  {
    ASSERT_EQ(nan_block.left(i), -0.95);
    ASSERT_EQ(nan_block.right(i), -0.95);
  }
  engine_destroy(e);
}

// The filter with its switch on and its setting still gliding (so the coefficients change at each
// refresh and the order of the stages matters), against the formulas worked out apart from the
// chain's code: per channel a high-pass at the high-pass cutoff, then a low-pass at the low-pass
// cutoff, both with Q 0.5. With the ring and resonance off the frame leaves as twice the filtered
// signal times the master. Same operations, same order: equal bit for bit.
TEST(GlobalChain, FilterStagesFollowTheFormulas)
{
  const struct
  {
    double from;
    double to;
    uint64_t rate;
  } cases[] = {{0.1, 0.8, 44100}, {0.9, 0.2, 48000}, {0.5, 0.3, 44100}};
  for (const auto& c : cases)
  {
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
    auto chain = std::make_unique<GlobalChain>();
    chain->filter.on.state = ondrel::SmoothSwitch::State::On;
    chain->filter.smoothed.value = c.from;
    chain->filter.target = c.to;
    chain->master.smoothed.value = 1.0;
    chain->master.target = 1.0;

    std::vector<double> in;
    for (int n = 0; n < 80; ++n)
    {
      in.push_back(n == 0 ? 0.2 : 0.05 * std::sin(n * 0.7));
      in.push_back(n == 3 ? -0.15 : 0.04 * std::cos(n * 2.1));
    }
    const std::vector<double> out = run(*chain, in, c.rate);

    const double sr = static_cast<double>(c.rate);
    ref::Svf hp_l, hp_r, lp_l, lp_r;
    double f = c.from;
    for (size_t n = 0; n < in.size() / 2; ++n)
    {
      f = f * 0.98 + c.to * 0.02;
      const double lp_c = 2.0 * f < 1.0 ? 2.0 * f : 1.0;
      const double hp_c = 2.0 * (f - 0.5) > 0.001 ? 2.0 * (f - 0.5) : 0.001;
      const double lp_cut = lp_c * lp_c * 19500.0 + 500.0;
      const double hp_cut = hp_c * hp_c * 19500.0 + 500.0;
      const double yl = lp_l.low_pass(hp_l.high_pass(in[2 * n], hp_cut, 0.5, sr), lp_cut, 0.5, sr);
      const double yr = lp_r.low_pass(hp_r.high_pass(in[2 * n + 1], hp_cut, 0.5, sr), lp_cut, 0.5, sr);
      const double m = 1.0 * 0.98 + 1.0 * 0.02;
      ASSERT_EQ(out[2 * n], ((0.0 + yl) + yl) * m) << "frame " << n;
      ASSERT_EQ(out[2 * n + 1], ((0.0 + yr) + yr) * m) << "frame " << n;
    }
  }
}
