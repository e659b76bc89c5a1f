// The plug-in object with the real engine: its outputs are exactly what the engine renders for the same
// calls.
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "DenormalGuard.h"
#include "VellacornQuillon.h"

namespace
{
struct Rendered
{
  std::vector<double> left, right;
};

// Plays one note through the plug-in in blocks of `block` frames.
Rendered RenderThroughPlugin(const char* preset, int frames, int block, int rate)
{
  VellacornQuillon plugin{iplug::InstanceInfo{}};
  EXPECT_TRUE(plugin.RestorePreset(preset));
  plugin.SetupProcessing(rate, block);
  plugin.OnParamReset(iplug::kSourceReset);
  plugin.SetActive(true);
  Rendered out{std::vector<double>(frames), std::vector<double>(frames)};
  const iplug::MidiMessage note{0, 0x90, 48, 110};
  for (int start = 0; start < frames; start += block)
  {
    const int n = std::min(block, frames - start);
    double* ptrs[2] = {out.left.data() + start, out.right.data() + start};
    plugin.ProcessBlock(ptrs, 2, n, {nullptr, 0, start == 0 ? &note : nullptr, start == 0 ? 1 : 0});
  }
  plugin.SetActive(false);
  return out;
}

// The same by calling the engine directly with the preset's values.
Rendered RenderDirect(const char* preset, int frames, int block, int rate)
{
  VellacornQuillon source{iplug::InstanceInfo{}};
  EXPECT_TRUE(source.RestorePreset(preset));
  Engine* engine = engine_create(8);
  // The plug-in sends its values three times before the first block (init, the preset, the reset
  // announcement); the engine keeps only the last value of each, so once is the same.
  for (int i = 0; i < kNumParams; ++i)
    engine_set_param(engine, i, source.GetParam(i)->Value(), 0);
  Rendered out{std::vector<double>(frames), std::vector<double>(frames)};
  std::vector<double> storage(2 * block);
  std::vector<double*> framePtrs(block);
  for (int i = 0; i < block; ++i)
    framePtrs[i] = storage.data() + 2 * i;
  engine_note_on(engine, 48, 110, 0);
  for (int start = 0; start < frames; start += block)
  {
    const int n = std::min(block, frames - start);
    iplug::ScopedDenormalFlush flush; // as the plug-in's blocks run
    engine_process(engine, framePtrs.data(), rate, n);
    for (int i = 0; i < n; ++i)
    {
      out.left[start + i] = framePtrs[i][0];
      out.right[start + i] = framePtrs[i][1];
    }
  }
  engine_destroy(engine);
  return out;
}
} // namespace

TEST(PluginSoundTest, OutputsAreTheEnginesFramesBitForBit)
{
  const struct
  {
    const char* preset;
    int block, rate;
  } rows[] = {{"init", 64, 44100}, {"cyclone", 512, 48000}};
  for (const auto& r : rows)
  {
    const int frames = r.rate / 2;
    const Rendered viaPlugin = RenderThroughPlugin(r.preset, frames, r.block, r.rate);
    const Rendered direct = RenderDirect(r.preset, frames, r.block, r.rate);
    double peak = 0;
    for (int i = 0; i < frames; ++i)
    {
      ASSERT_TRUE(std::isfinite(viaPlugin.left[i]) && std::isfinite(viaPlugin.right[i])) << i;
      peak = std::fmax(peak, std::fabs(viaPlugin.left[i]));
    }
    EXPECT_LE(peak, 0.95);
    // The rattly resonance network draws from a per-thread generator, so only presets without it compare.
    EXPECT_EQ(std::memcmp(viaPlugin.left.data(), direct.left.data(), frames * sizeof(double)), 0) << r.preset;
    EXPECT_EQ(std::memcmp(viaPlugin.right.data(), direct.right.data(), frames * sizeof(double)), 0)
        << r.preset;
  }
}

TEST(PluginSoundTest, ANoteIsHeardAndASilentRateStaysSilent)
{
  const Rendered sound = RenderThroughPlugin("init", 22050, 64, 44100);
  double energy = 0;
  for (double v : sound.left)
    energy += v * v;
  EXPECT_GT(energy, 0.0);
  const Rendered silent = RenderThroughPlugin("init", 256, 64, 0);
  for (double v : silent.left)
    ASSERT_EQ(v, 0.0);
}
