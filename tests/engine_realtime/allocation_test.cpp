// Once created, the engine never touches the heap: every entry point, with every section on, at the
// common rates, is run while all allocations are counted.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <utility>
#include <vector>

#include "allocation_counter.h"
#include "engine.h"

namespace
{

// Every section switched on, with the most expensive choices where a type changes the cost.
const std::pair<int, double> kAllSectionsOn[] = {
    {kParamMetalType, 5},
    {kParamMetalAmpVolume, 0.8},
    {kParamMetalAmpDecay, 1.0},
    {kParamMetalAmpCurve, 0.5},
    {kParamMetalWidth, 1.0},
    {kParamMetalTone, 0.7},
    {kParamMetalMod, 0.6},
    {kParamMetalFilterFreq, 0.5},
    {kParamMetalFilterWidth, 0.5},
    {kParamMetalFilterEnvDepth, 0.5},
    {kParamNoiseType, 6},
    {kParamNoiseVolume, 0.7},
    {kParamNoiseAmpDecay, 1.0},
    {kParamNoiseAmpEnvCurve, 0.5},
    {kParamNoiseStereoWidth, 1.0},
    {kParamNoiseFilterFreq, 0.5},
    {kParamNoiseFilterWidth, 0.5},
    {kParamNoiseFilterEnvDepth, 0.5},
    {kParamClickOnOff, 1},
    {kParamClickType, 2},
    {kParamClickVolume, 0.8},
    {kParamClickTone, 0.5},
    {kParamClickDecay, 1.0},
    {kParamVovelOnOff, 1},
    {kParamVovelType, 3},
    {kParamVovelTone, 0.5},
    {kParamVovelEnv, 0.5},
    {kParamVovelAttack, 0.5},
    {kParamVovelDecay, 1.0},
    {kParamRingOnOff, 1},
    {kParamRingType, 3},
    {kParamRingVol, 0.8},
    {kParamRingTone, 0.6},
    {kParamRingLength, 1.0},
    {kParamResonanceOnOff, 1},
    {kParamResonanceVol, 0.8},
    {kParamResonanceType, 2},
    {kParamResonanceTone, 0.6},
    {kParamResonanceDecay, 1.0},
    {kParamRingModOnOff, 1},
    {kParamRingMod, 0.5},
    {kParamFilterOnOff, 1},
    {kParamFilter, 0.5},
    {kParamDriveOnOff, 1},
    {kParamDrive, 0.5},
    {kParamMasterVolume, 0.8},
    {kParamPitch, 0.5},
    {kParamNoteIn, 1},
    {kParamVelocity, 5},
    {kParamPresetCategory, 3},
    {kParamPreset, 7},
};

class Block
{
public:
  explicit Block(int capacity) : samples_(2 * static_cast<size_t>(capacity)), frames_(capacity)
  {
    for (int i = 0; i < capacity; ++i)
      frames_[i] = &samples_[2 * static_cast<size_t>(i)];
  }
  double** frames() { return frames_.data(); }

private:
  std::vector<double> samples_;
  std::vector<double*> frames_;
};

} // namespace

TEST(EngineRealtime, CounterSeesAllocations)
{
  vq_test::arm_allocation_counter();
  auto* volatile p = new int(3);
  delete p;
  if (vq_test::malloc_is_hooked())
  {
    void* volatile q = std::malloc(24);
    std::free(q);
  }
  EXPECT_EQ(vq_test::disarm_allocation_counter(), vq_test::malloc_is_hooked() ? 2u : 1u);
}

TEST(EngineRealtime, NoHeapAllocationAfterCreation)
{
  const int rates[] = {44100, 48000, 96000};
  const int block_sizes[] = {64, 1, 512, 4096, 0, 333, 128};
  Block block(4096);
  for (int rate : rates)
  {
    Engine* engine = engine_create(8);

    vq_test::arm_allocation_counter();
    for (const auto& [index, value] : kAllSectionsOn)
      engine_set_param(engine, index, value, 0);
    int frames_done = 0;
    auto run = [&](int seconds_tenths)
    {
      const int until = frames_done + rate / 10 * seconds_tenths;
      for (int b = 0; frames_done < until; ++b)
      {
        const int n = block_sizes[b % std::size(block_sizes)];
        engine_process(engine, block.frames(), rate, n);
        frames_done += n;
      }
    };

    engine_note_on(engine, 60, 100, 17);
    run(5);
    engine_note_off(engine, 60, 0);
    run(2);
    // Every ring and resonance type (the rattly one draws from the thread's generator), and the
    // filter switch that clears its stages.
    for (int type = 0; type < 5; ++type)
    {
      engine_set_param(engine, kParamRingType, type, 0);
      engine_set_param(engine, kParamResonanceType, type, 0);
      engine_set_param(engine, kParamFilterOnOff, type % 2, 0);
      engine_note_on(engine, 36 + type * 12, static_cast<uint8_t>(type * 60), type * 1000);
      run(2);
    }
    engine_reset(engine);
    engine_note_on(engine, 72, 127, 5000);
    engine_note_off(engine, 72, 0);
    run(3);
    for (const auto& [index, value] : kAllSectionsOn)
      engine_set_param(engine, index, value, 0);
    engine_reset(engine);
    run(10);
    const uint64_t allocations = vq_test::disarm_allocation_counter();

    EXPECT_EQ(allocations, 0u) << "at " << rate << " Hz";
    engine_destroy(engine);
  }
}

// The audio thread is rarely the thread that built the engine: the first block on a fresh thread
// (the rattly network's first draw from that thread's generator included) must not allocate either.
TEST(EngineRealtime, FirstBlocksOnAFreshThreadDoNotAllocate)
{
  Engine* engine = engine_create(8);
  for (const auto& [index, value] : kAllSectionsOn)
    engine_set_param(engine, index, value, 0);
  engine_set_param(engine, kParamResonanceType, 2, 0);
  Block block(512);
  uint64_t allocations = ~0ull;
  std::thread audio(
      [&]
      {
        vq_test::arm_allocation_counter();
        engine_note_on(engine, 50, 100, 0);
        for (int b = 0; b < 100; ++b)
          engine_process(engine, block.frames(), 48000, 512);
        allocations = vq_test::disarm_allocation_counter();
      });
  audio.join();
  EXPECT_EQ(allocations, 0u);
  engine_destroy(engine);
}
