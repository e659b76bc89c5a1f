// Skipping exact silence in the global chain: every script is rendered twice, once with the skip and
// once with every frame computed, and the two must agree in every output bit and in the state they
// leave; each script also proves that blocks were skipped, so no case passes by never skipping.
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Ondrel/blocks/random.h"
#include "engine.h"
#include "lib/engine_impl.h"
#include "lib/global_chain.h"

namespace
{

struct EngineDeleter
{
  void operator()(Engine* e) const { engine_destroy(e); }
};
using EnginePtr = std::unique_ptr<Engine, EngineDeleter>;

// Drives one engine and keeps the bits of every output sample.
class Take
{
public:
  explicit Take(bool skip) : engine_(engine_create(8)) { engine_->chain.silence.enabled = skip; }

  Engine* engine() { return engine_.get(); }

  void set(int index, double value) { engine_set_param(engine_.get(), index, value, 0); }
  void note(int offset = 0, uint8_t velocity = 100) { engine_note_on(engine_.get(), 60, velocity, offset); }
  void release() { engine_note_off(engine_.get(), 60, 0); }
  void reset() { engine_reset(engine_.get()); }

  // `frames` frames in blocks of `block` (the last one shorter).
  void render(int frames, int block = 64, int rate = 44100)
  {
    std::vector<double> data(2 * static_cast<size_t>(block));
    std::vector<double*> pointers(static_cast<size_t>(block));
    for (int i = 0; i < block; ++i)
      pointers[i] = &data[2 * static_cast<size_t>(i)];
    for (int done = 0; done < frames; done += block)
    {
      const int n = std::min(block, frames - done);
      engine_process(engine_.get(), pointers.data(), rate, n);
      for (int i = 0; i < n; ++i)
      {
        bits_.push_back(std::bit_cast<uint64_t>(data[2 * static_cast<size_t>(i)]));
        bits_.push_back(std::bit_cast<uint64_t>(data[2 * static_cast<size_t>(i) + 1]));
      }
    }
  }

  const std::vector<uint64_t>& bits() const { return bits_; }
  uint64_t skipped() const { return engine_->chain.silence.skipped_blocks; }

private:
  EnginePtr engine_;
  std::vector<uint64_t> bits_;
};

// Every value of the chain's state that a later frame can read, as bits.
std::vector<uint64_t> chain_state(const vq::GlobalChain& c)
{
  std::vector<uint64_t> s;
  auto add = [&](double v) { s.push_back(std::bit_cast<uint64_t>(v)); };
  auto add_svf = [&](const ondrel::Svf& f)
  {
    add(f.s1);
    add(f.s2);
    add(f.g);
    s.push_back(f.counter);
  };
  for (const ondrel::Svf& f : c.filter.stages)
    add_svf(f);
  for (double v :
       {c.filter.smoothed.value, c.drive.smoothed.value, c.master.smoothed.value, c.ring.vol_smoothed.value,
        c.ring.tone_smoothed.value, c.ring.length_smoothed.value, c.resonance.vol_smoothed.value,
        c.resonance.tone_smoothed.value, c.resonance.decay_smoothed.value})
    add(v);
  for (const auto& line : c.ring.lines)
  {
    add(line.value);
    s.push_back(line.position);
  }
  const vq::ResonanceNetwork* networks[] = {&c.resonance.dark, &c.resonance.tinny, &c.resonance.rattly,
                                            &c.resonance.rich};
  for (const vq::ResonanceNetwork* n : networks)
  {
    add(n->feedback);
    add_svf(n->high_pass_filter);
    add_svf(n->low_pass_filter);
    for (const vq::ResonanceBlock& stage : n->stages)
    {
      s.push_back(stage.delay_line.position);
      add(stage.allpass_a.value);
      s.push_back(stage.allpass_a.position);
      add(stage.allpass_b.value);
      s.push_back(stage.allpass_b.position);
    }
  }
  return s;
}

// The chain as "init" leaves it, every effect audible: filter, ring, resonance and drive on.
void audible_chain(Take& t, double resonance_type, double ring_type)
{
  const std::pair<int, double> values[] = {
      {kParamMetalType, 0},          {kParamMetalAmpVolume, 0.8},  {kParamMetalAmpDecay, 0.1},
      {kParamMetalAmpCurve, 0.3},    {kParamMetalWidth, 0.8},      {kParamMetalTone, 0.4},
      {kParamMetalMod, 0.3},         {kParamMetalFilterFreq, 0.5}, {kParamMetalFilterWidth, 0.8},
      {kParamNoiseVolume, 0.5},      {kParamNoiseAmpDecay, 0.1},   {kParamNoiseFilterFreq, 0.5},
      {kParamNoiseFilterWidth, 0.6}, {kParamRingOnOff, 1},         {kParamRingType, ring_type},
      {kParamRingVol, 0.5},          {kParamRingTone, 0.4},        {kParamRingLength, 0.5},
      {kParamResonanceOnOff, 1},     {kParamResonanceVol, 0.5},    {kParamResonanceType, resonance_type},
      {kParamResonanceTone, 0.3},    {kParamResonanceDecay, 0.0},  {kParamFilterOnOff, 1},
      {kParamFilter, 0.6},           {kParamDriveOnOff, 1},        {kParamDrive, 0.3},
      {kParamMasterVolume, 0.9},
  };
  for (const auto& [index, value] : values)
    t.set(index, value);
}

// Renders the script with and without the skip from the same rattly generator state and compares.
void expect_same_with_and_without_skip(const std::function<void(Take&)>& script, const std::string& what)
{
  Take skipping(true);
  Take computing(false);
  ondrel::thread_random().seed(12345);
  script(skipping);
  const uint64_t after_skipping = ondrel::thread_random().state;
  ondrel::thread_random().seed(12345);
  script(computing);
  ASSERT_EQ(skipping.bits().size(), computing.bits().size()) << what;
  for (size_t i = 0; i < skipping.bits().size(); ++i)
    ASSERT_EQ(skipping.bits()[i], computing.bits()[i])
        << what << ": sample " << i / 2 << (i % 2 ? " right" : " left");
  EXPECT_EQ(chain_state(skipping.engine()->chain), chain_state(computing.engine()->chain)) << what;
  EXPECT_EQ(after_skipping, ondrel::thread_random().state) << what << ": generator draws";
  EXPECT_GT(skipping.skipped(), 0u) << what << ": nothing was skipped";
  EXPECT_EQ(computing.skipped(), 0u) << what;
}

TEST(ChainSilence, AFreshIdleEngineIsSkippedAndANoteAfterLongSilenceSoundsTheSame)
{
  for (int resonance = 0; resonance <= 3; ++resonance)
    for (int ring : {0, 3, 4})
      expect_same_with_and_without_skip(
          [&](Take& t)
          {
            audible_chain(t, resonance, ring);
            t.render(44100);
            t.note(17);
            t.render(2000);
          },
          "resonance " + std::to_string(resonance) + ", ring " + std::to_string(ring));
}

TEST(ChainSilence, EveryBlockSizeAndRateKeepsTheFilterRefreshesInStep)
{
  for (int block : {1, 7, 15, 16, 17, 64, 100, 513})
    for (int rate : {22050, 48000, 96000})
      expect_same_with_and_without_skip(
          [&](Take& t)
          {
            audible_chain(t, 2, 1);
            t.render(9000, block, rate);
            t.render(3001, block, 44100); // the rate changes while silent
            t.note(3);
            t.render(700, block, 44100);
          },
          "block " + std::to_string(block) + " at " + std::to_string(rate));
}

TEST(ChainSilence, SwitchesTypesAndSettingsChangedWhileSilent)
{
  const std::pair<int, double> changes[] = {
      {kParamFilterOnOff, 0},     {kParamFilterOnOff, 1},      {kParamRingOnOff, 0},
      {kParamResonanceOnOff, 0},  {kParamDriveOnOff, 0},       {kParamRingType, 4},
      {kParamRingType, 2},        {kParamResonanceType, 0},    {kParamResonanceType, 9},
      {kParamResonanceTone, 0.9}, {kParamResonanceDecay, 0.8}, {kParamRingLength, 0.1},
      {kParamFilter, 0.1},        {kParamMasterVolume, -0.5},  {kParamRingVol, std::nan("")},
      {kParamDrive, 1e200},
  };
  for (const auto& [index, value] : changes)
    expect_same_with_and_without_skip(
        [&](Take& t)
        {
          audible_chain(t, 3, 0);
          t.render(12000);
          t.set(index, value);
          t.render(10000);
          t.note();
          t.render(3000);
        },
        "parameter " + std::to_string(index) + " = " + std::to_string(value));
}

TEST(ChainSilence, ResetsAndNotesThatStartBeyondTheBlock)
{
  expect_same_with_and_without_skip(
      [](Take& t)
      {
        audible_chain(t, 1, 3);
        t.render(8000);
        t.note(200); // beyond the block: started now, heard from the next block
        t.render(64);
        t.render(6000);
        t.reset();
        t.render(9000);
        t.reset();
        t.note(5);
        t.render(4000);
      },
      "resets");
}

// The ring's lines ring on after a note and decay to exactly zero (a feedback gain of 0.5 halves them
// down to nothing); the skip then takes over, and the next note meets the same lines either way. The
// filter and resonance states of a chain that has sounded freeze at tiny values instead of reaching
// zero, so they are cleared here: the filter by its switch, the resonance by selecting an unused network.
TEST(ChainSilence, LinesThatDecayToZeroAreSkippedAndThenReceiveInputAgain)
{
  expect_same_with_and_without_skip(
      [](Take& t)
      {
        constexpr int kRate = 48000;
        audible_chain(t, 0, 0);
        t.set(kParamRingLength, 0.0);
        t.render(3000, 64, kRate);
        t.note();
        t.render(300, 64, kRate);
        t.release(); // frees the voice once its envelopes end, so the chain's input falls silent
        t.render(6000, 64, kRate);
        t.set(kParamResonanceType, 3);
        t.set(kParamFilterOnOff, 1);
        const uint64_t before = t.skipped();
        t.render(kRate * 5, 64, kRate);
        if (t.engine()->chain.silence.enabled)
        {
          EXPECT_GT(t.skipped(), before) << "the ring never came back to rest";
        }
        t.note(9, 127);
        t.render(5000, 64, kRate);
      },
      "ring decay to zero");
}

// A filter switched off is left as it stands, and the next set of its switch clears it: its stages
// never keep the chain from resting, and switching it back on after the rest starts it from zero.
TEST(ChainSilence, AFilterSwitchedOffLetsTheChainRestWithWhateverItHolds)
{
  expect_same_with_and_without_skip(
      [](Take& t)
      {
        constexpr int kRate = 48000;
        audible_chain(t, 0, 0);
        t.set(kParamRingLength, 0.0);
        t.render(3000, 64, kRate);
        t.note();
        t.render(300, 64, kRate);
        t.set(kParamFilterOnOff, 0); // fades out over the note, which leaves the stages holding values
        t.release();
        t.render(6000, 64, kRate);
        t.set(kParamResonanceType, 3);
        const uint64_t before = t.skipped();
        t.render(kRate * 5, 64, kRate);
        if (t.engine()->chain.silence.enabled)
        {
          EXPECT_GT(t.skipped(), before) << "the chain never came to rest with its filter off";
        }
        t.set(kParamFilterOnOff, 1);
        t.note(9, 127);
        t.render(5000, 64, kRate);
      },
      "filter switched off");
}

// Straight through the chain, with inputs the voices never make: a -0.0 or a subnormal is not silence.
TEST(ChainSilence, NegativeZeroAndSubnormalInputAreComputed)
{
  for (double odd :
       {-0.0, std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::denorm_min()})
  {
    std::vector<std::vector<uint64_t>> outputs;
    std::vector<uint64_t> skipped;
    for (bool skip : {true, false})
    {
      auto chain = std::make_unique<vq::GlobalChain>();
      chain->silence.enabled = skip;
      for (int index : {kParamFilterOnOff, kParamRingOnOff, kParamResonanceOnOff})
        vq::global_set_param(*chain, static_cast<uint64_t>(index), 1.0);
      vq::global_set_param(*chain, kParamResonanceType, 1.0);
      vq::global_set_param(*chain, kParamMasterVolume, 1.0);
      std::vector<double> data(2 * 64);
      std::vector<double*> frames(64);
      for (int i = 0; i < 64; ++i)
        frames[i] = &data[2 * static_cast<size_t>(i)];
      std::vector<uint64_t> out;
      for (int block = 0; block < 100; ++block)
      {
        std::fill(data.begin(), data.end(), 0.0);
        if (block == 60) data[2 * 13 + 1] = odd;
        vq::global_render(*chain, frames.data(), 64, 44100);
        for (double v : data)
          out.push_back(std::bit_cast<uint64_t>(v));
      }
      outputs.push_back(out);
      skipped.push_back(chain->silence.skipped_blocks);
    }
    EXPECT_EQ(outputs[0], outputs[1]) << odd;
    EXPECT_GT(skipped[0], 0u) << odd;
  }
}

} // namespace
