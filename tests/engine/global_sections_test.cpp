// The ring and resonance sections inside the engine: where the chain feeds them and sums them, their
// buffers fixed from creation on at every rate, and exact silence after a reset.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine.h"
#include "lib/engine_impl.h"
#include "lib/global_chain.h"

using ondrel::Stereo;

namespace
{

// Two shapes are equal only when both the address and the length match, so a buffer that was
// reallocated counts as changed even if its length came back the same.
struct LineShape
{
  const double* data;
  size_t size;
  bool operator==(const LineShape&) const = default;
};

// The order is fixed: ring lines first, then the dark, tinny, rattly and rich networks, each stage
// giving its delay line and both all-pass buffers. Two calls on an unchanged chain therefore give
// vectors that compare element by element. The first test expects 5 + 4 * 4 * 3 = 53 entries.
std::vector<LineShape> every_line(const vq::GlobalChain& chain)
{
  std::vector<LineShape> shapes;
  for (const auto& line : chain.ring.lines)
    shapes.push_back({line.buffer.data(), line.buffer.size()});
  const vq::ResonanceNetwork* networks[] = {&chain.resonance.dark, &chain.resonance.tinny,
                                            &chain.resonance.rattly, &chain.resonance.rich};
  for (const auto* net : networks)
    for (const auto& stage : net->stages)
    {
      shapes.push_back({stage.delay_line.buffer.data(), stage.delay_line.buffer.size()});
      shapes.push_back({stage.allpass_a.buffer.data(), stage.allpass_a.buffer.size()});
      shapes.push_back({stage.allpass_b.buffer.data(), stage.allpass_b.buffer.size()});
    }
  return shapes;
}

// Owns one interleaved buffer of 2n doubles and n pointers into it, one per frame, in the double**
// form that engine_process and global_render take. Frame i's left sample is samples_[2i] and its
// right is samples_[2i + 1]. samples_ is sized before any pointer is taken and never resized, so
// the pointers stay valid while the object lives.
class Frames
{
public:
  explicit Frames(int n) : samples_(2 * static_cast<size_t>(n)), frames_(n)
  {
    for (int i = 0; i < n; ++i)
      frames_[i] = &samples_[2 * static_cast<size_t>(i)];
  }
  double** get() { return frames_.data(); }
  // The flat view, so a test can scan all 2n samples of a block in one loop.
  double* samples() { return samples_.data(); }
  size_t sample_count() const { return samples_.size(); }

private:
  std::vector<double> samples_;
  std::vector<double*> frames_;
};

// Every setting goes in at sample offset 0. The table's resonance type of 0 is then overridden by
// the argument, so the argument is always the final resonance type.
void switch_global_sections_on(Engine* engine, int resonance_type)
{
  const std::pair<int, double> settings[] = {
      {kParamRingOnOff, 1},      {kParamRingType, 2},        {kParamRingVol, 0.9},
      {kParamRingTone, 0.5},     {kParamRingLength, 1.0},    {kParamResonanceOnOff, 1},
      {kParamResonanceVol, 1.0}, {kParamResonanceType, 0},   {kParamResonanceTone, 0.5},
      {kParamResonanceDecay, 1}, {kParamFilterOnOff, 1},     {kParamFilter, 0.6},
      {kParamDriveOnOff, 1},     {kParamDrive, 0.4},         {kParamMasterVolume, 1.0},
      {kParamMetalAmpVolume, 1}, {kParamMetalAmpDecay, 0.3},
  };
  for (const auto& [index, value] : settings)
    engine_set_param(engine, index, value, 0);
  engine_set_param(engine, kParamResonanceType, resonance_type, 0);
}

} // namespace

// The shapes are recorded straight after creation, before the engine has seen any rate. Every
// later check must find the same addresses and sizes, through four rates taken in a non-monotonic
// order, each of the four resonance types, and a reset.
TEST(GlobalSections, DelayBuffersKeepTheirCreationSizeAtEveryRate)
{
  Engine* engine = engine_create(8);
  const auto created = every_line(engine->chain);
  // 53 entries: 5 ring lines, plus 4 networks of 4 stages with 3 buffers each.
  ASSERT_EQ(created.size(), 5u + 4 * 4 * 3);
  switch_global_sections_on(engine, 0);
  Frames block(512);
  const int rates[] = {48000, 96000, 192000, 22050};
  for (int rate : rates)
    for (int type = 0; type < 4; ++type)
    {
      engine_set_param(engine, kParamResonanceType, type, 0);
      // A different note per type (40 to 43), so every pass has fresh voice input for the chain.
      engine_note_on(engine, 40 + type, 100, 0);
      for (int b = 0; b < 20; ++b)
        engine_process(engine, block.get(), rate, 512);
      // ASSERT stops at the first change, and the message names the rate and type where it
      // happened.
      ASSERT_EQ(every_line(engine->chain), created) << "at " << rate << " Hz, resonance type " << type;
    }
  engine_reset(engine);
  EXPECT_EQ(every_line(engine->chain), created) << "after reset";
  engine_destroy(engine);
}

// After a reset, with silence coming in, every chain section (the rattly network included, whose
// noise only multiplies) gives exact zeros.
TEST(GlobalSections, ResetThenSilenceIsExactlyZeroForEveryResonanceType)
{
  // A new engine for each type, so no tail from one type can leak into the next one's zero check.
  for (int type = 0; type < 4; ++type)
  {
    Engine* engine = engine_create(8);
    switch_global_sections_on(engine, type);
    Frames block(256);
    // Excite the chain directly, so the check does not depend on what the voice plays.
    double loud = 0.0;
    // 100 blocks of 256 frames. The left input is non-zero only for the first 3000 frames and the
    // right only for the first 2000, so the later blocks carry nothing but the sections' tails.
    for (int b = 0; b < 100; ++b)
    {
      for (int i = 0; i < 256; ++i)
      {
        const int n = b * 256 + i;
        block.get()[i][0] = n < 3000 ? 0.3 * std::sin(n * 0.05) : 0.0;
        block.get()[i][1] = n < 2000 ? 0.2 * std::cos(n * 0.11) : 0.0;
      }
      // The chain is driven directly at 44100 Hz, bypassing the voice.
      vq::global_render(engine->chain, block.get(), 256, 44100);
      for (size_t i = 0; i < block.sample_count(); ++i)
        loud = std::fmax(loud, std::fabs(block.samples()[i]));
    }
    // Sample 0 here is the left channel of the last block's first frame, long after the input
    // stopped. A non-zero value shows a tail is still ringing, so the reset has something to
    // clear.
    EXPECT_GT(std::fabs(block.samples()[0]), 0.0) << "type " << type << " should still ring before the reset";
    EXPECT_GT(loud, 0.01) << "type " << type;

    // A note is queued just before the reset. The exact-zero check below then requires that
    // neither this note nor any tail is heard afterwards.
    engine_note_on(engine, 50, 127, 3);
    engine_reset(engine);
    // 200 blocks of 256 frames is 51200 frames, over a second at 44100 Hz. Every sample of both
    // channels must be exactly 0.0, not merely small.
    for (int b = 0; b < 200; ++b)
    {
      engine_process(engine, block.get(), 44100, 256);
      for (size_t i = 0; i < block.sample_count(); ++i)
        ASSERT_EQ(block.samples()[i], 0.0) << "type " << type << " block " << b << " sample " << i;
    }
    engine_destroy(engine);
  }
}

// The chain feeds the ring and the resonance with the filter stage's output and sums
// (resonance + y) + ring, so with filter and drive off and the master at 1 the output is that sum.
TEST(GlobalSections, ChainSumsTheRingAndResonanceWithTheDrySignal)
{
  // The separate ring and resonance sections act as the reference. The comma assignments below
  // give them the same targets that the chain receives through global_set_param.
  auto chain = std::make_unique<vq::GlobalChain>();
  auto ring = std::make_unique<vq::RingSection>();
  auto resonance = std::make_unique<vq::ResonanceSection>();
  const std::pair<uint64_t, double> settings[] = {
      {kParamRingOnOff, 1},        {kParamRingType, 1},       {kParamRingVol, 0.5},
      {kParamRingTone, 0.3},       {kParamRingLength, 0.7},   {kParamResonanceOnOff, 1},
      {kParamResonanceType, 0},    {kParamResonanceVol, 0.6}, {kParamResonanceTone, 0.4},
      {kParamResonanceDecay, 0.8}, {kParamMasterVolume, 1.0},
  };
  for (const auto& [index, value] : settings)
    vq::global_set_param(*chain, index, value);
  ring->type = 1, ring->vol = 0.5, ring->tone = 0.3, ring->length = 0.7;
  resonance->type = 0, resonance->vol = 0.6, resonance->tone = 0.4, resonance->decay = 0.8;
  // Skip the smoothers' rise and the switches' fades, so the sum is compared exactly.
  chain->master.smoothed.value = 1.0;
  chain->ring_switch.set(true);
  chain->resonance_switch.set(true);
  // These stand in for the chain's switches, already on. The ring's fade gets the dry frame x as
  // its other value and the resonance's fade gets a zero frame, matching the sum the chain is
  // expected to form.
  ondrel::SmoothSwitch ring_fade, resonance_fade;
  ring_fade.set(true);
  resonance_fade.set(true);

  Frames block(64);
  // 60 blocks of 64 frames. The left input is a 0.1-amplitude sine for the first 100 frames and
  // the right is a constant 0.05 for the first 50, so most blocks test the sections' tails.
  for (int b = 0; b < 60; ++b)
  {
    std::vector<Stereo> expected;
    for (int i = 0; i < 64; ++i)
    {
      const int n = b * 64 + i;
      const Stereo x = {n < 100 ? std::sin(n * 0.3) * 0.1 : 0.0, n < 50 ? 0.05 : 0.0};
      block.get()[i][0] = x.l;
      block.get()[i][1] = x.r;
      const Stereo r = ring_fade.step(ring->process(x, 44100.0), x);
      const Stereo s = resonance_fade.step(resonance->process(x, 44100.0), Stereo{});
      // Floating-point addition is not associative, so the reference must group the terms exactly
      // as (s + x) + r for the ASSERT_EQ below to hold bit for bit.
      const Stereo z = (s + x) + r;
      // The clamp is applied per channel as the last step, after the sum.
      expected.push_back({vq::output_clamp(z.l), vq::output_clamp(z.r)});
    }
    // The chain renders in place, overwriting the input that the reference already consumed.
    vq::global_render(*chain, block.get(), 64, 44100);
    for (int i = 0; i < 64; ++i)
    {
      ASSERT_EQ(block.get()[i][0], expected[i].l) << "frame " << b * 64 + i;
      ASSERT_EQ(block.get()[i][1], expected[i].r) << "frame " << b * 64 + i;
    }
  }
}

// A reset silences the ring lines and resonance networks and nothing else of theirs; a set of the
// filter switch touches neither.
TEST(GlobalSections, ResetAndFilterSwitchClearOnlyWhatTheyOwn)
{
  Engine* engine = engine_create(8);
  switch_global_sections_on(engine, 1);
  Frames block(256);
  // Input only in the first 10 blocks, the same on both channels, then 30 silent blocks, so the
  // ring and resonance hold running state when the checks begin.
  for (int b = 0; b < 40; ++b)
  {
    for (int i = 0; i < 256; ++i)
      block.get()[i][0] = block.get()[i][1] = b < 10 ? 0.2 * std::sin((b * 256 + i) * 0.07) : 0.0;
    vq::global_render(engine->chain, block.get(), 256, 44100);
  }
  auto& chain = engine->chain;

  // The filter switch: the ring's and resonance's running state stays as it was.
  const auto ring_lines = chain.ring.lines;
  const auto tinny_feedback = chain.resonance.tinny.feedback;
  const auto tinny_line = chain.resonance.tinny.stages[2].delay_line.buffer;
  // Switching the filter on and then off must leave all of the copied state untouched.
  engine_set_param(engine, kParamFilterOnOff, 1.0, 0);
  engine_set_param(engine, kParamFilterOnOff, 0.0, 0);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(chain.ring.lines[i].buffer, ring_lines[i].buffer) << "ring line " << i + 1;
  EXPECT_EQ(chain.resonance.tinny.feedback, tinny_feedback);
  EXPECT_EQ(chain.resonance.tinny.stages[2].delay_line.buffer, tinny_line);

  // The reset: smoothers, targets, types and switches stay.
  struct Kept
  {
    // One field for each value that must survive the reset: the smoothed values, the targets, the
    // types and the switch states. The defaulted == compares every field, the arrays included,
    // with exact equality on the doubles.
    double ring_vol, ring_tone, ring_length, res_vol, res_tone, res_decay;
    double ring_targets[3], res_targets[3];
    uint64_t ring_type, res_type;
    ondrel::SmoothSwitch::State ring_switch, res_switch;
    bool operator==(const Kept&) const = default;
  };
  // The lambda captures chain by reference, so each call reads the state as it is at that moment.
  auto kept = [&]
  {
    return Kept{chain.ring.vol_smoothed.value,
                chain.ring.tone_smoothed.value,
                chain.ring.length_smoothed.value,
                chain.resonance.vol_smoothed.value,
                chain.resonance.tone_smoothed.value,
                chain.resonance.decay_smoothed.value,
                {chain.ring.vol, chain.ring.tone, chain.ring.length},
                {chain.resonance.vol, chain.resonance.tone, chain.resonance.decay},
                chain.ring.type,
                chain.resonance.type,
                chain.ring_switch.state,
                chain.resonance_switch.state};
  };
  const Kept before = kept();
  engine_reset(engine);
  EXPECT_TRUE(kept() == before);
  // What the reset must clear: each ring line's value and the tinny network's feedback go to
  // exactly zero.
  for (const auto& line : chain.ring.lines)
    EXPECT_EQ(line.value, 0.0);
  EXPECT_EQ(chain.resonance.tinny.feedback, 0.0);
  engine_destroy(engine);
}
