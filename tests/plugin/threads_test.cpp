// One thread renders blocks while the UI thread recalls presets, sets parameters and plays the trigger, and a
// third thread restores states: calls into the engine never overlap, and once the threads stop the engine
// holds exactly every parameter's final value. Built with -DVQ_SANITIZE=thread this is the data-race check.
#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "VellacornQuillon.h"
#include "fake_engine.h"

TEST(PluginThreadsTest, ConcurrentUseKeepsEngineCallsApartAndEndsWithFinalValues)
{
  fake_engine::SetRecording(false);
  VellacornQuillon plugin{iplug::InstanceInfo{}};
  int editorStandIn = 0;
  std::atomic<int> groupSwitches{0};
  plugin.editor = reinterpret_cast<iplug::igraphics::IGraphics*>(&editorStandIn);
  plugin.controlGroupHook = [&](VellacornQuillon::ControlGroup, bool) { groupSwitches.fetch_add(1); };
  plugin.SetupProcessing(44100, 64);
  plugin.SetActive(true);

  std::atomic<bool> stop{false};
  std::atomic<int> blocks{0};
  std::thread audio(
      [&]
      {
        std::vector<double> left(64), right(64);
        double* outs[2] = {left.data(), right.data()};
        int n = 0;
        while (!stop.load())
        {
          // Host automation and host notes inside the block, like a VST3 host.
          const iplug::HostParamChange changes[2] = {{kParamMetalTone, n % 64, (n % 100) / 100.0},
                                                     {kParamRingOnOff, 0, static_cast<double>(n % 2)}};
          const iplug::MidiMessage notes[2] = {{1, 0x90, static_cast<uint8_t>(n % 128), 90},
                                               {40, 0x80, 60, 0}};
          plugin.ProcessBlock(outs, 2, 64, {changes, 2, notes, (n % 8 == 0) ? 2 : 0});
          ++n;
          blocks.store(n);
        }
      });
  std::thread restorer(
      [&]
      {
        std::mt19937 random(7);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        for (int round = 0; round < 150; ++round)
        {
          iplug::StateChunk chunk;
          for (int i = 0; i < kNumParams; ++i)
            chunk.PutDouble(unit(random) * plugin.GetParam(i)->GetMax());
          if (plugin.UnserializeState(chunk, 0) > 0) plugin.OnStateRestored();
        }
      });
  // This thread constructed the object: it is the UI thread.
  std::mt19937 random(3);
  for (int round = 0; round < 150; ++round)
  {
    plugin.RestorePreset(static_cast<int>(random() % kNumPresets));
    plugin.SetParamFromEditor(static_cast<int>(random() % kNumParams), (random() % 1000) / 1000.0);
    plugin.TriggerPress();
    plugin.TriggerRelease();
    (void)plugin.GetLastNoteAndVelocity();
    plugin.OnEditorTimer();
  }
  restorer.join();
  // Let the audio thread run a few more blocks after the last change, then stop it.
  const int seen = blocks.load();
  while (blocks.load() < seen + 4)
    std::this_thread::yield();
  stop = true;
  audio.join();
  plugin.SetActive(false);
  plugin.OnEditorTimer();

  EXPECT_EQ(fake_engine::OverlappingCalls(), 0);
  for (int i = 0; i < kNumParams; ++i)
  {
    ASSERT_TRUE(fake_engine::HasParam(plugin.GetEngine(), i)) << i;
    EXPECT_EQ(fake_engine::LastParam(plugin.GetEngine(), i), plugin.GetParam(i)->Value()) << i;
  }
  EXPECT_GT(groupSwitches.load(), 0);
  fake_engine::SetRecording(true);
}

TEST(PluginThreadsTest, WorkQueuedWhileActiveWithoutBlocksIsAppliedWhenProcessingStops)
{
  VellacornQuillon plugin{iplug::InstanceInfo{}};
  plugin.SetActive(true);
  // More changes than the hand-over queue holds, and no block ever runs.
  for (int round = 0; round < 40; ++round)
    for (int i = 0; i < kNumParams; ++i)
      plugin.SetParamFromEditor(i, ((round * 7 + i) % 10) / 10.0);
  plugin.SetActive(false);
  for (int i = 0; i < kNumParams; ++i)
    EXPECT_EQ(fake_engine::LastParam(plugin.GetEngine(), i), plugin.GetParam(i)->Value()) << i;
  EXPECT_EQ(fake_engine::OverlappingCalls(), 0);
}
