// Once processing runs, a block allocates nothing: not the framework's block entry, not the plug-in's
// handling of notes and host changes, not the engine. Only a block longer than every earlier one may grow the
// render buffer.
#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include <gtest/gtest.h>

#include "VellacornQuillon.h"

namespace
{
thread_local bool tCounting = false;
std::atomic<int> gAllocations{0};

void* CountedAlloc(std::size_t size)
{
  if (tCounting) gAllocations.fetch_add(1);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}

// Counts the allocations the calling thread makes inside one call.
template <typename F> int AllocationsIn(F&& f)
{
  gAllocations = 0;
  tCounting = true;
  f();
  tCounting = false;
  return gAllocations.load();
}
} // namespace

void* operator new(std::size_t size)
{
  return CountedAlloc(size);
}
void* operator new[](std::size_t size)
{
  return CountedAlloc(size);
}
void operator delete(void* p) noexcept
{
  std::free(p);
}
void operator delete[](void* p) noexcept
{
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
  std::free(p);
}

TEST(PluginRealtimeTest, BlocksAllocateNothingUpToTheAnnouncedMaximum)
{
  VellacornQuillon plugin{iplug::InstanceInfo{}};
  plugin.SetupProcessing(48000, 512);
  plugin.OnParamReset(iplug::kSourceReset);
  plugin.SetActive(true);
  std::vector<double> left(1024), right(1024);
  double* outs[2] = {left.data(), right.data()};
  const iplug::HostParamChange changes[3] = {
      {kParamMetalTone, 0, 0.3}, {kParamRingOnOff, 5, 1.0}, {kParamResonanceType, 9, 0.6}};
  const iplug::MidiMessage notes[3] = {{0, 0x90, 60, 100}, {20, 0x80, 60, 0}, {30, 0xB0, 1, 2}};

  // Work handed over from the UI thread before the blocks, as an editor or a preset recall does.
  plugin.RestorePreset("rustle");
  plugin.TriggerPress();
  plugin.EnqueueMidiFromDevice({0, 0x99, 36, 80});

  int allocations = 0;
  for (int frames : {512, 64, 1, 0, 300, 512})
    allocations += AllocationsIn([&] { plugin.ProcessBlock(outs, 2, frames, {changes, 3, notes, 3}); });
  EXPECT_EQ(allocations, 0);
  // A block longer than the announced maximum is the one case that may grow the buffer.
  EXPECT_GT(AllocationsIn([&] { plugin.ProcessBlock(outs, 2, 1024); }), 0); // the counter does count
  EXPECT_EQ(plugin.GetRenderCapacity(), 1024);
  EXPECT_EQ(AllocationsIn([&] { plugin.ProcessBlock(outs, 2, 1024); }), 0);
  plugin.SetActive(false);
}
